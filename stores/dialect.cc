#include "stores/dialect.h"

#include <cctype>

namespace stores {

namespace {

const Dialect kPostgres{"postgres",
                        "LOCALTIMESTAMP(3)",
                        LockStyle::kForUpdate,
                        "ctid",
                        "ctid = CAST(? AS tid)",
                        " RETURNING ctid",
                        DateTimeParam::kTimestamp,
                        true,
                        true};
const Dialect kSqlite{"sqlite",
                      "datetime('now','localtime')",
                      LockStyle::kNone,
                      "rowid",
                      "rowid = ?",
                      "",
                      DateTimeParam::kText,
                      false,
                      false};
// SQL Server has no row identity that a statement can use: its tables need a primary key to be
// written through a row set.
const Dialect kSqlServer{"sqlserver", "GETDATE()", LockStyle::kTableHint,     "",
                         "",          "",          DateTimeParam::kTimestamp, false,
                         true};
const Dialect kGeneric{
    "generic", "CURRENT_TIMESTAMP", LockStyle::kNone, "", "", "", DateTimeParam::kTimestamp, false,
    false};

struct Entry {
  const char* dbms_name_prefix;
  const Dialect* dialect;
};
const Entry kDialects[] = {
    {"PostgreSQL", &kPostgres},
    {"SQLite", &kSqlite},
    {"Microsoft SQL Server", &kSqlServer},
};

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

const Dialect& DialectForDbms(const std::string& dbms_name) {
  for (const Entry& entry : kDialects) {
    if (StartsWithNoCase(dbms_name, entry.dbms_name_prefix)) return *entry.dialect;
  }
  return kGeneric;
}

}  // namespace stores
