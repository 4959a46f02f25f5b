#include "stores/connection_string.h"

#include <algorithm>
#include <vector>

#include "base/text.h"

namespace stores {

namespace {

struct Pair {
  std::string key;  // lower case, trimmed
  std::string value;
  std::string written;  // the value as it stands in the string, quotes or braces included
};

// "key=value;" pairs. ODBC braces a value as {...} with "}}" for "}"; OLE DB quotes it with '"'
// or "'" doubled inside. Both are accepted, since the two kinds of string meet here.
std::vector<Pair> SplitPairs(const std::string& s) {
  std::vector<Pair> pairs;
  size_t i = 0;
  while (i < s.size()) {
    const size_t eq = s.find('=', i);
    const size_t semi = s.find(';', i);
    // A ';' before the next '=' ends a piece that has no '='. In "abc;uid=sa" the key would
    // otherwise become "abc;uid".
    if (eq == std::string::npos || (semi != std::string::npos && semi < eq)) {
      if (semi == std::string::npos) break;
      i = semi + 1;  // a piece without "=": skipped
      continue;
    }
    Pair pair{base::AsciiLower(base::Trim(s.substr(i, eq - i))), std::string(), std::string()};
    i = eq + 1;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    const size_t begin = i;
    const char open = i < s.size() ? s[i] : '\0';
    if (open == '{' || open == '"' || open == '\'') {
      const char close = open == '{' ? '}' : open;
      ++i;
      while (i < s.size()) {
        if (s[i] == close) {
          // A doubled closing character stands for one of itself and does not end the value; a
          // single one does. A value that is never closed runs to the end of the string.
          if (i + 1 < s.size() && s[i + 1] == close) {
            pair.value += close;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        pair.value += s[i++];
      }
      pair.written = s.substr(begin, i - begin);
      const size_t next = s.find(';', i);
      i = next == std::string::npos ? s.size() : next + 1;
    } else {
      const size_t next = s.find(';', i);
      const size_t stop = next == std::string::npos ? s.size() : next;
      pair.value = base::Trim(s.substr(i, stop - i));
      pair.written = pair.value;
      i = stop + 1;
    }
    if (!pair.key.empty()) pairs.push_back(std::move(pair));
  }
  return pairs;
}

bool IsPasswordKey(const std::string& key) {
  return key == "pwd" || key == "password" || key == "jet oledb:database password";
}

}  // namespace

std::string QuoteOdbcValue(const std::string& value) {
  // Bare, a value opening with a quote mark reads as a quoted one, and blanks at its ends are
  // trimmed: either would make the string say another value (a password the scrubber then does
  // not know) and take the pairs after it along.
  constexpr std::string_view kBlanks = " \t";
  const bool reads_otherwise =
      value.find_first_of(";{}") != std::string::npos ||
      (!value.empty() && (value.front() == '"' || value.front() == '\'' ||
                          kBlanks.find(value.front()) != std::string_view::npos ||
                          kBlanks.find(value.back()) != std::string_view::npos));
  if (!reads_otherwise) return value;
  std::string quoted = "{";
  for (char c : value) {
    quoted += c;
    if (c == '}') quoted += '}';
  }
  return quoted + "}";
}

bool IsFileDatabaseString(const std::string& connection_string, std::string* file) {
  std::string source;
  bool jet = false;
  bool has_source = false;
  for (const Pair& pair : SplitPairs(connection_string)) {
    if (pair.key == "provider") {
      // A repeated key overwrites the earlier one, so the last provider and the last data source
      // decide.
      jet = base::StartsWithNoCase(pair.value, "microsoft.jet.oledb.");
    } else if (pair.key == "data source") {
      source = pair.value;
      has_source = true;
    }
  }
  if (!jet || !has_source) return false;
  if (file != nullptr) *file = source;
  return true;
}

std::vector<std::string> ConnectionSecrets(const std::string& connection_string) {
  std::vector<std::string> secrets;
  for (const Pair& pair : SplitPairs(connection_string)) {
    if (!IsPasswordKey(pair.key) || pair.value.empty()) continue;
    // A driver may quote the value back either way: as it means or as it was written.
    secrets.push_back(pair.value);
    if (pair.written != pair.value) secrets.push_back(pair.written);
    // For a value that doubles its closing character, the text between the outer marks is a third
    // spelling: {a}}b} means a}b and holds a}}b inside.
    if (pair.written.size() > 2 && pair.written.substr(1, pair.written.size() - 2) != pair.value) {
      const std::string inner = pair.written.substr(1, pair.written.size() - 2);
      if (pair.written.front() == '{' || pair.written.front() == '"' ||
          pair.written.front() == '\'') {
        secrets.push_back(inner);
      }
    }
  }
  return secrets;
}

std::string WithoutSecrets(std::string text, std::vector<std::string> secrets) {
  std::stable_sort(secrets.begin(), secrets.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& secret : secrets) {
    if (secret.empty()) continue;
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at)) {
      text.replace(at, secret.size(), "***");
      at += 3;
    }
  }
  return text;
}

bool SetsAnyKey(const std::string& connection_string, const std::vector<std::string>& keys) {
  for (const Pair& pair : SplitPairs(connection_string)) {
    for (const std::string& key : keys) {
      if (pair.key == key) return true;
    }
  }
  return false;
}

std::string DatabaseIdentity(const std::string& connection_string) {
  std::string identity;
  for (const Pair& pair : SplitPairs(connection_string)) {
    if (IsPasswordKey(pair.key)) continue;
    // Values are quoted anew from their meaning, so {SQL Server} and SQL Server give the same
    // identity, while a ';' inside a value cannot start another pair.
    identity += pair.key + "=" + QuoteOdbcValue(pair.value) + ";";
  }
  return identity;
}

}  // namespace stores
