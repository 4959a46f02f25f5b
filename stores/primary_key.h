// PrimaryKey: the primary key columns of the table a SELECT reads, from the driver's catalogue
// (SQLPrimaryKeys). Where the dialect allows, the answer is kept for the life of the process,
// shared by every connection to the same database and every thread: call it from any thread,
// with a connection that thread holds.
#ifndef KAVRO_STORES_PRIMARY_KEY_H_
#define KAVRO_STORES_PRIMARY_KEY_H_

#include <string>
#include <vector>

#include "stores/connection.h"
#include "stores/simple_select.h"

namespace stores {

// The key's columns in key order; empty for a table without a primary key. Throws Error when the
// catalogue cannot be read.
std::vector<std::string> PrimaryKey(Connection& connection, const SimpleSelect& select);

// The same for the table named `table` ([schema.]table, as a SELECT would name it), for a caller
// that orders by the key or must know whether there is one.
std::vector<std::string> KeyColumns(Connection& connection, const std::string& table);

}  // namespace stores

#endif  // KAVRO_STORES_PRIMARY_KEY_H_
