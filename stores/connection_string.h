// Connection-string handling: quoting values that would otherwise add keywords, and turning the
// catalogue's file-database string into the ODBC string of the SQLite driver.
// Plain functions of their arguments: safe from any thread.
#ifndef KAVRO_STORES_CONNECTION_STRING_H_
#define KAVRO_STORES_CONNECTION_STRING_H_

#include <string>
#include <vector>

namespace stores {

// A value for an ODBC "key=value;" pair: unchanged unless it would read as another value (it holds
// ';', '{' or '}', opens with a quote mark, or has a blank at either end), in which case it is
// braced, with each '}' doubled.
std::string QuoteOdbcValue(const std::string& value);

// True for a "Data Source=...;Provider=Microsoft.Jet.OLEDB.4.0;" string; `file` receives the path.
bool IsFileDatabaseString(const std::string& connection_string, std::string* file);

// The passwords a connection string carries (pwd=, password=, Jet OLEDB:Database Password=),
// which must never reach a message: each as it means, and as it was written when that differs
// (braced or quoted, "}}" or a doubled quote inside). A message scrubbed of all of them, longest
// first, holds no piece of any.
std::vector<std::string> ConnectionSecrets(const std::string& connection_string);

// `text` with every occurrence of each of `secrets` blotted out as "***", longest first, so that
// a secret holding another (a braced password holds the bare one) leaves no piece behind.
std::string WithoutSecrets(std::string text, std::vector<std::string> secrets);

// True when the string gives a value to one of `keys` (lower case; keys compare without regard
// to case), even an empty one.
bool SetsAnyKey(const std::string& connection_string, const std::vector<std::string>& keys);

// What names the database a string reaches, for keeping facts about its tables: its pairs in
// order, keys in lower case, without the passwords (two strings that differ only in the password
// reach the same database).
std::string DatabaseIdentity(const std::string& connection_string);

}  // namespace stores

#endif  // KAVRO_STORES_CONNECTION_STRING_H_
