// Connection-string handling: quoting values that would otherwise add keywords, and turning the
// catalogue's file-database string into the ODBC string of the SQLite driver.
#ifndef KAVRO_STORES_CONNECTION_STRING_H_
#define KAVRO_STORES_CONNECTION_STRING_H_

#include <string>
#include <vector>

namespace stores {

// A value for an ODBC "key=value;" pair: unchanged unless it holds ';', '{' or '}', in which case
// it is braced, with each '}' doubled.
std::string QuoteOdbcValue(const std::string& value);

// True for a "Data Source=...;Provider=Microsoft.Jet.OLEDB.4.0;" string; `file` receives the path.
bool IsFileDatabaseString(const std::string& connection_string, std::string* file);

// The passwords a connection string carries (pwd=, password=), which must never reach a message.
std::vector<std::string> ConnectionSecrets(const std::string& connection_string);

}  // namespace stores

#endif  // KAVRO_STORES_CONNECTION_STRING_H_
