// Runs the statements of a schema file (db/*.sql) on a connection: "--" comment lines dropped,
// statements split where a ";" ends a line.
#ifndef KAVRO_TESTS_SUPPORT_SQL_FILE_H_
#define KAVRO_TESTS_SUPPORT_SQL_FILE_H_

#include <functional>
#include <string>
#include <vector>

#include "stores/connection.h"

namespace testsupport {

std::vector<std::string> SqlStatements(const std::string& text);

// Runs the statements of `path` for which `keep` is true (all when empty).
void RunSqlFile(stores::Connection& connection, const std::string& path,
                const std::function<bool(const std::string&)>& keep = {});

}  // namespace testsupport

#endif  // KAVRO_TESTS_SUPPORT_SQL_FILE_H_
