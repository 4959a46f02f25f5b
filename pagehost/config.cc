#include "pagehost/config.h"

#include <sys/stat.h>

#include <charconv>
#include <vector>

#include "base/error.h"
#include "pagehost/charset.h"
#include "platform/asp.h"
#include "platform/codepage.h"
#include "platform/profile.h"

namespace pagehost {
namespace {

constexpr unsigned long kValueSize = 8192;  // connection strings run longer than 255

base::Error BadSetting(const std::string& what) {
  return base::Error(base::kInvalidSetting, "invalid setting " + what);
}

int ParseNumber(const std::string& text, int low, int high, const std::string& what) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high) {
    throw BadSetting(what);
  }
  return value;
}

// The names of a section's keys, as the platform lists them for a null key name: each ended by a
// NUL, the list ended by a second NUL.
std::vector<std::string> SectionKeys(const std::string& section, const std::string& path) {
  std::vector<char> buffer(1 << 16);
  const unsigned long count = platform::GetPrivateProfileStringA(
      platform::ToAnsi(section).c_str(), nullptr, "", buffer.data(),
      static_cast<unsigned long>(buffer.size()), path.c_str());
  std::vector<std::string> keys;
  for (unsigned long i = 0; i < count;) {
    std::string key(buffer.data() + i);
    i += static_cast<unsigned long>(key.size()) + 1;
    if (!key.empty()) keys.push_back(platform::FromAnsi(key));
  }
  return keys;
}

}  // namespace

ListenAddress ParseListenAddress(const std::string& text) {
  ListenAddress address;
  std::string port;
  if (!text.empty() && text.front() == '[') {
    const size_t close = text.find(']');
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      throw BadSetting("listen=" + text);
    }
    address.host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) throw BadSetting("listen=" + text);
    address.host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  if (address.host.empty()) throw BadSetting("listen=" + text);
  address.port = ParseNumber(port, 0, 65535, "listen=" + text);
  return address;
}

HostConfig ReadHostConfig(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    throw base::Error(base::kFileNotFound, "settings file not found: " + path);
  }
  HostConfig config;
  const std::string listen = platform::GetProfileText("pagehost", "listen", "", path, kValueSize);
  if (!listen.empty()) config.listen = ParseListenAddress(listen);
  const std::string threads = platform::GetProfileText("pagehost", "threads", "", path, kValueSize);
  if (!threads.empty()) config.threads = ParseNumber(threads, 1, 1024, "threads=" + threads);
  const std::string codepage =
      platform::GetProfileText("pagehost", "codepage", "", path, kValueSize);
  if (!codepage.empty()) {
    CheckCodePage(codepage);
    config.codepage = codepage;
  }
  const std::string timeout =
      platform::GetProfileText("pagehost", "database_timeout", "", path, kValueSize);
  if (!timeout.empty()) {
    config.database_timeout = ParseNumber(timeout, 1, 3600, "database_timeout=" + timeout);
  }
  for (const std::string& name : SectionKeys("application", path)) {
    config.application.emplace(name,
                               platform::GetProfileText("application", name, "", path, kValueSize));
  }
  config.application[std::string(asp::kDatabaseTimeout)] = std::to_string(config.database_timeout);
  return config;
}

}  // namespace pagehost
