// storequery: runs one SELECT through the record-store layer and prints its rows, one per line,
// as "column=value" pairs. For operators and the demo: it shows what the programs see.
//
//   KAVRO_CONNECTION=<connection string> storequery SQL [PARAMETER...]
//
// The connection string comes from the environment, not the command line, because it may hold a
// password and every user of the machine can read a program's arguments.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "base/error.h"
#include "stores/connection.h"
#include "stores/row_set.h"

namespace {

std::vector<std::string> ColumnsOf(const std::string& sql) {
  // The columns to print are named after SELECT (a "*" is not expanded: name the columns).
  std::vector<std::string> columns;
  const auto from = sql.find(" FROM ");
  std::string list = sql.substr(7, from == std::string::npos ? std::string::npos : from - 7);
  size_t start = 0;
  while (start <= list.size()) {
    const size_t comma = list.find(',', start);
    std::string name = list.substr(start, comma == std::string::npos ? comma : comma - start);
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    if (!name.empty()) columns.push_back(name);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return columns;
}

}  // namespace

int main(int argc, char** argv) {
  const char* connection_string = std::getenv("KAVRO_CONNECTION");
  if (argc < 2 || connection_string == nullptr) {
    std::cerr
        << "usage: KAVRO_CONNECTION=<connection string> storequery \"SELECT a, b FROM t ...\" "
           "[PARAMETER...]\n";
    return 2;
  }
  try {
    const std::string sql = argv[1];
    std::vector<base::Value> params(argv + 2, argv + argc);
    stores::Connection connection(connection_string);
    stores::RowSet rows(connection, sql, params, stores::CursorKind::kStatic,
                        stores::LockKind::kReadOnly);
    const auto columns = ColumnsOf(sql);
    for (; !rows.Eof(); rows.MoveNext()) {
      std::string line;
      for (const auto& column : columns) {
        if (!line.empty()) line += "  ";
        line += column + "=" + rows.Field(column).ToText();
      }
      std::cout << line << '\n';
    }
    rows.Close();
    connection.Close();
  } catch (const base::Error& e) {
    std::cerr << "storequery: error " << e.number() << ": " << e.description() << '\n';
    return 1;
  }
  return 0;
}
