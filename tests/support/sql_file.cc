/*
 * Turns SQL text into single statements and executes them in file order on the caller's
 * connection. RunSqlFile reads the file whole, and its filter sees each statement already trimmed
 * and without the closing semicolon.
 */
#include "tests/support/sql_file.h"

#include <sstream>

#include "base/text.h"
#include "tests/support/process.h"

namespace testsupport {

namespace {

std::string Trim(std::string_view s) { return std::string(base::Trim(s, " \t\r\n")); }

}  // namespace

std::vector<std::string> SqlStatements(const std::string& text) {
  std::vector<std::string> statements;
  std::string current;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed.rfind("--", 0) == 0) continue;
    current += line;
    current += '\n';
    // A semicolon closes a statement only at the end of a line, so "a; b;" on one line comes out
    // as the single statement "a; b".
    if (trimmed.back() == ';') {
      std::string statement = Trim(current);
      statement.pop_back();
      statements.push_back(Trim(statement));
      current.clear();
    }
  }
  if (!Trim(current).empty()) statements.push_back(Trim(current));
  return statements;
}

void RunSqlFile(stores::Connection& connection, const std::string& path,
                const std::function<bool(const std::string&)>& keep) {
  for (const std::string& statement : SqlStatements(ReadFile(path))) {
    if (!keep || keep(statement)) connection.Execute(statement);
  }
}

}  // namespace testsupport
