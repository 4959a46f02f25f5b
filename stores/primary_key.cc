/*
 * Finds which columns form a table's primary key by asking the driver's catalogue, and remembers
 * the answers in one process-wide map guarded by a mutex. The schema and table come from a parsed
 * SELECT; a bare table name is first wrapped in one, so that the same parser splits it. Names are
 * folded as the dialect asks before they serve as cache key or catalogue argument. An entry, once
 * stored, is not refreshed here: a key altered later in the database goes unseen.
 */
#include "stores/primary_key.h"

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

#include "base/error.h"
#include "base/mutex.h"
#include "base/text.h"
#include "stores/connection_state.h"
#include "stores/dialect.h"
#include "stores/odbc.h"
#include "stores/odbc_calls.h"

namespace stores {

namespace {

// Takes the folded names for the catalogue, but shown_name as the caller spelled it, for the error
// message.
std::vector<std::string> LookUp(Connection& connection, std::string schema, std::string table,
                                const std::string& shown_name) {
  odbc::Statement statement(ConnectionState::Of(connection));
  SQLRETURN rc =
      statement.Call([&](SQLHSTMT handle) { return odbc::PrimaryKeys(handle, schema, table); });
  if (!SQL_SUCCEEDED(rc)) {
    statement.Fail("cannot read the primary key of " + shown_name);
  }
  // The sequence comes first in each pair, so the sort orders by place in the key: (2, "b"), (1,
  // "a") gives a, b.
  std::vector<std::pair<int, std::string>> keys;
  while (statement.Fetch()) {
    // Result columns: 4 COLUMN_NAME, 5 KEY_SEQ.
    const base::Value name = statement.Get(3, SQL_VARCHAR);
    // Get counts from 0, hence 3 and 4 for columns 4 and 5.
    const base::Value sequence = statement.Get(4, SQL_SMALLINT);
    if (name.IsNull()) continue;
    keys.emplace_back(sequence.IsNull() ? 0 : sequence.int_value(), name.text_value());
  }
  std::sort(keys.begin(), keys.end());
  std::vector<std::string> names;
  names.reserve(keys.size());
  for (auto& key : keys) names.push_back(std::move(key.second));
  return names;
}

// database identity, schema, table: the key columns.
using KeyCache = std::map<std::tuple<std::string, std::string, std::string>,
                          std::vector<std::string>, std::less<>>;

struct KeyStore {
  base::Mutex mutex;
  KeyCache keys GUARDED_BY(mutex);
};

KeyStore& Keys() {
  static KeyStore* store = new KeyStore;  // never destroyed: looked up by threads during exit
  return *store;
}

}  // namespace

std::vector<std::string> PrimaryKey(Connection& connection, const SimpleSelect& select) {
  std::string table = select.table;
  std::string schema = select.schema;
  // Unquoted names are lowered, so Serv and serv share one entry; a quoted one must keep its case
  // to match the catalogue.
  if (connection.dialect().folds_to_lower && !select.table_quoted) {
    table = base::AsciiLower(table);
    schema = base::AsciiLower(schema);
  }
  if (!connection.dialect().keeps_keys) return LookUp(connection, schema, table, select.table);
  // The database identity keeps tables of the same name in two databases apart.
  auto entry = std::make_tuple(ConnectionState::Of(connection).database_identity(), schema, table);
  KeyStore& store = Keys();
  {
    base::MutexLock lock(store.mutex);
    const auto found = store.keys.find(entry);
    if (found != store.keys.end()) return found->second;
  }
  // Looked up outside the lock: two threads may both ask the catalogue the first time, and get
  // the same answer.
  std::vector<std::string> key = LookUp(connection, schema, table, select.table);
  base::MutexLock lock(store.mutex);
  // If another thread stored the entry first, emplace leaves that one in place. An empty key is
  // kept too, while a LookUp that throws stores nothing and is tried again next time.
  store.keys.emplace(std::move(entry), key);
  return key;
}

std::vector<std::string> KeyColumns(Connection& connection, const std::string& table) {
  const std::optional<SimpleSelect> select = AnalyzeSelect("SELECT * FROM " + table);
  // Text that does not parse as one table, such as "serv, addr", ends here.
  if (!select) throw base::Error(base::kItemNotFound, "not the name of a table: " + table);
  return PrimaryKey(connection, *select);
}

}  // namespace stores
