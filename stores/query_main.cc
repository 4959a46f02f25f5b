// storequery: runs one SELECT through the record-store layer and prints its rows, one per line,
// as "column=value" pairs. For operators and the demo: it shows what the programs see.
//
//   KAVRO_CONNECTION=<connection string> storequery SQL [PARAMETER...]
//
// The connection string comes from the environment, not the command line, because it may hold a
// password and every user of the machine can read a program's arguments.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "base/error.h"
#include "stores/connection.h"
#include "stores/row_set.h"
#include "stores/simple_select.h"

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
    // The columns printed are those the select list names (a "*" is not expanded: name them).
    const std::vector<std::string> columns = stores::SelectListNames(sql);
    for (; !rows.Eof(); rows.MoveNext()) {
      std::string line;
      for (const std::string& column : columns) {
        if (!line.empty()) line += "  ";
        line += column + "=" + rows.Field(column).ToText();
      }
      std::cout << line << '\n';
    }
    rows.Close();
    connection.Close();
  } catch (const std::exception& e) {
    std::cerr << base::ErrorLine("storequery", e) << '\n';
    return 1;
  }
  return 0;
}
