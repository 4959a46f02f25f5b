#include "stores/row_location.h"

namespace stores {

namespace {

// Hidden columns are named so that they cannot meet a real column.
constexpr const char* kHiddenPrefix = "kavro_key_";

bool HasIdentity(const Dialect& dialect) { return *dialect.row_identity != '\0'; }

// Whether the row identity stays with a row once it is written (SQLite's rowid), rather than
// moving with every change (PostgreSQL's ctid) or being absent (SQL Server).
bool IdentityStays(const Dialect& dialect) {
  return HasIdentity(dialect) && *dialect.row_identity_returning == '\0';
}

// Whether rows read with `lock` are held locked until they are written.
bool Held(const Dialect& dialect, LockKind lock) {
  return lock == LockKind::kPessimistic && dialect.lock != LockStyle::kNone;
}

std::string TableReference(const SimpleSelect& select) {
  auto name = [&](const std::string& part) { return select.table_quoted ? QuoteName(part) : part; };
  return select.schema.empty() ? name(select.table)
                               : name(select.schema) + "." + name(select.table);
}

}  // namespace

std::string QuoteName(const std::string& name) {
  std::string quoted = "\"";
  for (char c : name) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

bool NeedsPrimaryKey(const Dialect& dialect, const std::optional<SimpleSelect>& select,
                     LockKind lock) {
  if (lock == LockKind::kReadOnly || !select) return false;
  return !IdentityStays(dialect) && !(Held(dialect, lock) && HasIdentity(dialect));
}

RowLocation LocateRows(const Dialect& dialect, const std::string& sql,
                       const std::optional<SimpleSelect>& select, LockKind lock,
                       const std::optional<std::vector<std::string>>& primary_key,
                       bool cursor_writes) {
  RowLocation location;
  location.sql = sql;
  if (lock == LockKind::kReadOnly) {
    location.why_not = "it is read-only";
    return location;
  }
  if (!select) {
    location.why_not = "the statement does not read rows of one table";
    return location;
  }

  const bool keyless = primary_key && primary_key->empty();
  std::string hidden_columns;
  if (keyless && cursor_writes) {
    location.write = WriteStrategy::kThroughCursor;  // the cursor knows its rows
  } else if (HasIdentity(dialect)) {
    location.write = WriteStrategy::kByIdentity;
    hidden_columns = std::string(", ") + dialect.row_identity + " AS " + kHiddenPrefix + "0";
    location.hidden = 1;
  } else if (primary_key && !keyless) {
    location.write = WriteStrategy::kByKey;
    location.key_columns = *primary_key;
    for (size_t i = 0; i < primary_key->size(); ++i) {
      hidden_columns +=
          ", " + QuoteName((*primary_key)[i]) + " AS " + kHiddenPrefix + std::to_string(i);
    }
    location.hidden = primary_key->size();
  } else {
    location.why_not = "the table " + select->table +
                       " has no primary key, and the driver cannot write a row through its cursor";
    return location;
  }

  // SELECT <list><hidden columns> FROM <table>[ <hint>]<conditions and order>[ FOR UPDATE]
  std::string list = sql.substr(0, select->from_pos);
  while (!list.empty() && list.back() == ' ') list.pop_back();
  std::string from = sql.substr(select->from_pos, select->table_end - select->from_pos);
  std::string rest = sql.substr(select->table_end, select->statement_end - select->table_end);
  if (lock == LockKind::kPessimistic && !select->has_lock_clause) {
    if (dialect.lock == LockStyle::kTableHint) from += " WITH (UPDLOCK, ROWLOCK)";
    if (dialect.lock == LockStyle::kForUpdate) rest += " FOR UPDATE";
    location.holds_rows = dialect.lock != LockStyle::kNone;
  }
  location.sql = list + hidden_columns + " " + from + rest;
  location.table = TableReference(*select);
  return location;
}

}  // namespace stores
