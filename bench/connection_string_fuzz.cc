// Fuzz target of the connection-string splitter, through what it answers: the passwords a string
// carries, whether it sets a key, and what names its database.
//
// Input: any bytes, taken whole as a connection string, and read as lines of keys and values
// (key, value, key, value, ...) from which a string is written with QuoteOdbcValue. What must hold
// of any string: it is read without fault and no password read from it is empty. What must hold
// of a written string: every key reads back as set, every password is among the passwords, and
// what names the database is the pairs without the passwords, the same whatever they are.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"
#include "bench/fuzz_target.h"
#include "stores/connection_string.h"

namespace {

using fuzzing::Check;

const std::vector<std::string> kPasswordKeys = {"pwd", "password", "jet oledb:database password"};

bool IsPasswordKey(const std::string& key) {
  for (const std::string& password : kPasswordKeys) {
    if (key == password) return true;
  }
  return false;
}

void CheckAnyString(const std::string& s) {
  for (const std::string& secret : stores::ConnectionSecrets(s)) {
    Check(!secret.empty(), "an empty password");
  }
  stores::DatabaseIdentity(s);
  std::string file;
  stores::IsFileDatabaseString(s, &file);
}

struct Pair {
  std::string key;  // as written
  std::string value;
};

// The key as the splitter compares it, or "" for one it could not tell from its neighbours.
std::string KeyRead(const std::string& key) {
  if (key.find_first_of("=;") != std::string::npos) return {};
  return base::AsciiLower(base::Trim(key));
}

std::string Written(const std::vector<Pair>& pairs, const std::string& password) {
  std::string s;
  for (const Pair& pair : pairs) {
    const bool secret = IsPasswordKey(KeyRead(pair.key));
    s += pair.key + "=" + stores::QuoteOdbcValue(secret ? password + pair.value : pair.value) + ";";
  }
  return s;
}

void CheckWrittenString(const std::vector<Pair>& pairs) {
  const std::string s = Written(pairs, "");
  const std::vector<std::string> secrets = stores::ConnectionSecrets(s);
  std::string identity;
  for (const Pair& pair : pairs) {
    const std::string key = KeyRead(pair.key);
    Check(stores::SetsAnyKey(s, {key}), "a key written is not read as set");
    if (!IsPasswordKey(key)) {
      identity += key + "=" + stores::QuoteOdbcValue(pair.value) + ";";
    } else if (!pair.value.empty()) {
      bool found = false;
      for (const std::string& secret : secrets) found = found || secret == pair.value;
      Check(found, "a password written is not among the passwords");
    }
  }
  Check(stores::DatabaseIdentity(s) == identity,
        "what names the database is not the pairs without the passwords");
  Check(stores::DatabaseIdentity(Written(pairs, "other")) == identity,
        "what names the database changes with the password");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string s(reinterpret_cast<const char*>(data), size);
  CheckAnyString(s);

  std::vector<std::string> lines;
  for (size_t at = 0; at <= s.size();) {
    const size_t end = std::min(s.find('\n', at), s.size());
    lines.push_back(s.substr(at, end - at));
    at = end + 1;
  }
  std::vector<Pair> pairs;
  for (size_t i = 0; i + 1 < lines.size(); i += 2) {
    if (KeyRead(lines[i]).empty()) continue;
    pairs.push_back({lines[i], lines[i + 1]});
  }
  CheckWrittenString(pairs);
  return 0;
}
