/*
 * Builds a HostConfig that starts from the defaults in its struct and is overwritten setting by
 * setting. ReadHostConfig drives the work: it first checks that the file can be read, then fetches
 * each text through the profile layer and passes it to the parser for its kind. An empty text
 * keeps the default and a malformed one throws, so a caller gets a complete configuration or none.
 * The application variables are read last, because the database timeout must then be written over
 * theirs.
 */
#include "pagehost/config.h"

#include <arpa/inet.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/error.h"
#include "platform/com/asp.h"
#include "platform/files/codepage.h"
#include "platform/files/profile.h"

namespace pagehost {
namespace {

constexpr unsigned long kValueSize = 8192;  // connection strings run longer than 255

base::Error BadSetting(const std::string& what) {
  return base::Error(base::kInvalidSetting, "invalid setting " + what);
}

// Both bounds are inclusive and are ints, so a value that passes them fits the cast. `what` only
// names the setting in the error.
int ParseNumber(const std::string& text, int low, int high, const std::string& what) {
  const std::optional<long long> value = base::WholeNumberIn(text, low, high);
  if (!value) throw BadSetting(what);
  return static_cast<int>(*value);
}

// The names of a section's keys, as GetPrivateProfileStringA lists them for a null key name: each
// ended by a NUL, the list ended by a second NUL.
std::vector<std::string> SectionKeys(const std::string& section, const std::string& path) {
  std::vector<char> buffer(1 << 16);
  const unsigned long count = platform::GetPrivateProfileStringA(
      platform::ToAnsi(section).c_str(), nullptr, "", buffer.data(),
      static_cast<unsigned long>(buffer.size()), path.c_str());
  std::vector<std::string> keys;
  // Each step passes one name and its NUL: for the keys "a" and "bc", i goes 0, 2, 5. The count
  // ends the walk, and an empty name, such as the closing NUL gives, is dropped.
  for (unsigned long i = 0; i < count;) {
    std::string key(buffer.data() + i);
    i += static_cast<unsigned long>(key.size()) + 1;
    if (!key.empty()) keys.push_back(platform::FromAnsi(key));
  }
  return keys;
}

// A whole number setting of [pagehost], `fallback` when it is not set.
int NumberSetting(const std::string& name, int fallback, int low, int high,
                  const std::string& path) {
  const std::string text = platform::GetProfileText("pagehost", name, "", path, kValueSize);
  return text.empty() ? fallback : ParseNumber(text, low, high, name + "=" + text);
}

// The words match in any case. Anything else throws instead of counting as no, so
// "access_log=maybe" is refused.
bool YesNoSetting(const std::string& name, bool fallback, const std::string& path) {
  const std::string text = platform::GetProfileText("pagehost", name, "", path, kValueSize);
  if (text.empty()) return fallback;
  for (const char* yes : {"yes", "true", "on", "1"}) {
    if (base::EqualNoCase(text, yes)) return true;
  }
  for (const char* no : {"no", "false", "off", "0"}) {
    if (base::EqualNoCase(text, no)) return false;
  }
  throw BadSetting(name + "=" + text);
}

// The profile functions read a file they cannot open as an empty one; a host must not start on
// defaults because its settings were missing or unreadable.
void CheckReadable(const std::string& path) {
  std::error_code missing;
  // When the lookup itself fails, for instance below a directory that may not be searched,
  // `missing` is set and the decision is left to ProfileReadError. The file is then not reported
  // as absent.
  if (!std::filesystem::exists(path, missing) && !missing) {
    throw base::Error(base::kFileNotFound, "settings file not found: " + path);
  }
  if (const std::optional<base::Error> failure = platform::ProfileReadError(path.c_str())) {
    throw base::SystemError("cannot read settings file " + path,
                            static_cast<int>(failure->number()));
  }
}

}  // namespace

// Different spellings of one address give the same text, so results can be compared as strings:
// "0:0:0:0:0:0:0:1" and "::1" both give "::1". A host name such as "localhost" belongs to neither
// family and gives the empty string.
std::string CanonicalAddress(const std::string& text) {
  unsigned char bytes[sizeof(in6_addr)];
  char shown[INET6_ADDRSTRLEN];
  if (inet_pton(AF_INET, text.c_str(), bytes) == 1) {
    return inet_ntop(AF_INET, bytes, shown, sizeof shown);
  }
  if (inet_pton(AF_INET6, text.c_str(), bytes) != 1) return {};
  in6_addr v6{};
  std::copy(bytes, bytes + sizeof v6, reinterpret_cast<unsigned char*>(&v6));
  // A mapped address carries its IPv4 address in the last four of its 16 bytes, hence the offset
  // of 12.
  if (IN6_IS_ADDR_V4MAPPED(&v6)) return inet_ntop(AF_INET, bytes + 12, shown, sizeof shown);
  return inet_ntop(AF_INET6, bytes, shown, sizeof shown);
}

ListenAddress ParseListenAddress(const std::string& text) {
  ListenAddress address;
  std::string port;
  if (!text.empty() && text.front() == '[') {
    // In "[::1]:81" the closing bracket is at 4, so the host is the three characters from 1 and
    // the port starts at 6. "[::1]" alone is refused, because a colon must follow the bracket.
    const size_t close = text.find(']');
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      throw BadSetting("listen=" + text);
    }
    address.host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    // The last colon separates the port, so "::1:80" without brackets is read as host "::1" and
    // port 80.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) throw BadSetting("listen=" + text);
    address.host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  // Catches both ":80" and "[]:80". An empty port is left to ParseNumber, which refuses it.
  if (address.host.empty()) throw BadSetting("listen=" + text);
  address.port = ParseNumber(port, 0, 65535, "listen=" + text);
  return address;
}

HostConfig ReadHostConfig(const std::string& path) {
  CheckReadable(path);
  HostConfig config;
  const std::string listen = platform::GetProfileText("pagehost", "listen", "", path, kValueSize);
  if (!listen.empty()) config.listen = ParseListenAddress(listen);
  config.threads = NumberSetting("threads", config.threads, 1, 1024, path);
  const std::string codepage =
      platform::GetProfileText("pagehost", "codepage", "", path, kValueSize);
  if (!codepage.empty()) {
    // Checked before it is stored, so an unknown name ends the reading here and not at the first
    // conversion.
    platform::CheckCodePage(codepage);
    config.codepage = codepage;
  }
  // A reference, so the assignments below land in `config`. Each call passes the field's present
  // value as the fallback, which keeps the defaults in the header alone.
  HostLimits& limits = config.limits;
  limits.max_head_bytes =
      NumberSetting("max_head_bytes", limits.max_head_bytes, 1024, 1 << 20, path);
  limits.max_headers = NumberSetting("max_headers", limits.max_headers, 8, 10000, path);
  limits.max_parameters = NumberSetting("max_parameters", limits.max_parameters, 8, 10000, path);
  limits.max_body_bytes = NumberSetting("max_body_bytes", limits.max_body_bytes, 0, 16 << 20, path);
  limits.head_timeout = NumberSetting("head_timeout", limits.head_timeout, 1, 3600, path);
  limits.request_timeout = NumberSetting("request_timeout", limits.request_timeout, 1, 3600, path);
  limits.idle_timeout = NumberSetting("idle_timeout", limits.idle_timeout, 1, 3600, path);
  limits.max_connections =
      NumberSetting("max_connections", limits.max_connections, 1, 1000000, path);
  limits.max_connections_per_address = NumberSetting(
      "max_connections_per_address", limits.max_connections_per_address, 0, 1000000, path);
  const std::string proxies =
      platform::GetProfileText("pagehost", "trusted_proxies", "", path, kValueSize);
  for (size_t pos = 0; pos < proxies.size();) {
    const size_t end = proxies.find_first_of(", \t", pos);
    const std::string item = proxies.substr(pos, end == std::string::npos ? end : end - pos);
    pos = end == std::string::npos ? proxies.size() : end + 1;
    if (item.empty()) continue;
    const std::string address = CanonicalAddress(item);
    if (address.empty()) throw BadSetting("trusted_proxies=" + proxies);
    config.trusted_proxies.push_back(address);
  }
  config.access_log = YesNoSetting("access_log", config.access_log, path);
  const std::string status_listen =
      platform::GetProfileText("pagehost", "status_listen", "", path, kValueSize);
  if (!status_listen.empty()) config.status_listen = ParseListenAddress(status_listen);
  config.database_timeout =
      NumberSetting("database_timeout", config.database_timeout, base::kShortestDatabaseTimeout,
                    base::kLongestDatabaseTimeout, path);
  for (const std::string& name : SectionKeys("application", path)) {
    // emplace keeps the entry already there, so of two names that differ only in case the first
    // one listed stays.
    config.application.emplace(name,
                               platform::GetProfileText("application", name, "", path, kValueSize));
  }
  // Assignment replaces where emplace would keep, and the map ignores case, so
  // "Database_Timeout=99" in [application] also gives way to the checked number.
  config.application[std::string(asp::kDatabaseTimeout)] = std::to_string(config.database_timeout);
  return config;
}

}  // namespace pagehost
