#include "stores/row_set.h"

#include <algorithm>
#include <utility>

#include "base/error.h"
#include "base/text.h"
#include "stores/dialect.h"
#include "stores/odbc.h"
#include "stores/primary_key.h"
#include "stores/simple_select.h"

namespace stores {

namespace {

// The numbers ADO gives these failures.
constexpr long kNotUpdatable = 3251;
constexpr long kRowNotLocated = -2147217864;

// Hidden key columns are named so that they cannot meet a real column.
constexpr const char* kHiddenPrefix = "kavro_key_";

std::string QuoteName(const std::string& name) {
  std::string quoted = "\"";
  for (char c : name) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

bool IsTextType(SQLSMALLINT type) {
  switch (type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
      return true;
    default:
      return false;
  }
}

// A value written to a field takes the field's kind, as an assignment to it would: a number or
// date-time written to a text column is stored as its text (SQLite would otherwise keep a double
// as "9999999460.0").
base::Value ForColumn(const base::Value& value, SQLSMALLINT type) {
  if (IsTextType(type) && (value.IsNumeric() || value.kind() == base::ValueKind::kDateTime)) {
    return base::Value(value.ToText());
  }
  return value;
}

std::string TableReference(const SimpleSelect& select) {
  auto name = [&](const std::string& part) { return select.table_quoted ? QuoteName(part) : part; };
  return select.schema.empty() ? name(select.table)
                               : name(select.schema) + "." + name(select.table);
}

}  // namespace

struct RowSet::Impl {
  Connection* connection = nullptr;
  bool open = false;
  LockKind lock = LockKind::kReadOnly;
  bool holding = false;  // this row set took part in holding the connection's rows
  uint64_t hold = 0;     // which hold (Connection::HoldRows)

  // Its rows are still held: the hold has not ended with its transaction meanwhile.
  bool Held() const { return holding && connection->is_open() && connection->RowsHeld(hold); }

  std::vector<odbc::Column> columns;  // visible ones first, then the hidden key columns
  size_t visible = 0;
  std::vector<std::vector<base::Value>> rows;
  size_t position = 0;
  std::vector<std::pair<size_t, base::Value>> written;  // column index, value, in the order written

  // How Update finds the row again; `table` empty when it cannot.
  SimpleSelect select;
  std::string table;
  bool identity_selected = false;        // the hidden column is the database's row identity
  bool keys_known = false;               // the primary key has been looked up
  std::vector<std::string> key_columns;  // the primary key; empty: the row identity
  std::vector<size_t> key_values;        // where each key column's value is in a row
  std::string why_not_updatable;

  void CheckOpen() const {
    if (!open)
      throw base::Error(base::kOperationFailed,
                        "Operation is not allowed when the object is closed");
  }

  size_t ColumnIndex(const std::string& name) const {
    for (size_t i = 0; i < visible; ++i) {
      if (base::EqualNoCase(columns[i].name, name)) return i;
    }
    throw base::Error(base::kItemNotFound,
                      "Item cannot be found in the collection corresponding to the "
                      "requested name or ordinal: " +
                          name);
  }

  void CheckCurrentRow() const {
    if (position >= rows.size()) {
      throw base::Error(base::kNoCurrentRow,
                        "Either BOF or EOF is True, or the current record has been deleted");
    }
  }

  void Read(odbc::Statement& statement, size_t hidden) {
    // The table's own column names are needed only to write a row back.
    columns = statement.Columns(/*with_base_names=*/lock != LockKind::kReadOnly);
    visible = columns.size() >= hidden ? columns.size() - hidden : 0;
    while (statement.Fetch()) {
      std::vector<base::Value> row;
      row.reserve(columns.size());
      for (size_t i = 0; i < columns.size(); ++i) row.push_back(statement.Get(i, columns[i].type));
      rows.push_back(std::move(row));
    }
  }

  void Release() {
    if (!holding) return;
    holding = false;
    connection->ReleaseRows(hold);
  }

  // The table's own name of a visible column.
  const std::string& TableColumn(size_t index) const {
    const odbc::Column& column = columns[index];
    return column.base_name.empty() ? column.name : column.base_name;
  }

  // Decides how Update names the row: by the primary key when the rows carry all its columns,
  // otherwise by the row identity selected alongside.
  void FindKey() {
    if (!keys_known) {
      keys_known = true;
      key_columns = PrimaryKey(*connection, select);
      for (const std::string& key : key_columns) {
        size_t found = visible;
        for (size_t i = 0; i < visible && found == visible; ++i) {
          if (base::EqualNoCase(TableColumn(i), key)) found = i;
        }
        if (found == visible) {  // not selected: the row identity will do
          key_columns.clear();
          key_values.clear();
          return;
        }
        key_values.push_back(found);
      }
      return;
    }
    if (key_values.size() != key_columns.size()) {  // selected hidden, after the visible ones
      key_values.clear();
      for (size_t k = 0; k < key_columns.size(); ++k) key_values.push_back(visible + k);
    }
  }

  void Update();
};

RowSet::RowSet(Connection& connection, const std::string& sql,
               const std::vector<base::Value>& params, CursorKind /*cursor*/, LockKind lock)
    : impl_(std::make_unique<Impl>()) {
  // Every kind of cursor is served the same way: the whole result is read at once, which makes
  // the row count exact and frees the statement (the sets read here are small).
  Impl& s = *impl_;
  s.connection = &connection;
  s.lock = lock;
  if (!connection.is_open()) throw base::Error(base::kOperationFailed, "the connection is closed");
  const Dialect& dialect = connection.dialect();

  // A row set that may be written selects the identity of each row alongside, hidden, where the
  // database has one; the primary key, the better name for a row no longer held, is looked up
  // only when such a row is written (the catalogue call costs more than the query), and is then
  // kept (primary_key.h). Without a row identity the key columns are looked up now and selected
  // instead.
  std::string augmented = sql;
  size_t hidden = 0;
  if (lock != LockKind::kReadOnly) {
    std::optional<SimpleSelect> select = AnalyzeSelect(sql);
    if (!select) {
      s.why_not_updatable = "the statement does not read rows of one table";
    } else {
      s.select = *select;
      std::string key_list;
      if (*dialect.row_identity != '\0') {
        key_list = std::string(", ") + dialect.row_identity + " AS " + kHiddenPrefix + "0";
        hidden = 1;
        s.identity_selected = true;
      } else {
        s.key_columns = PrimaryKey(connection, *select);
        s.keys_known = true;
        for (size_t i = 0; i < s.key_columns.size(); ++i) {
          key_list +=
              ", " + QuoteName(s.key_columns[i]) + " AS " + kHiddenPrefix + std::to_string(i);
        }
        hidden = s.key_columns.size();
      }
      if (key_list.empty()) {
        s.why_not_updatable = "the table " + select->table + " has no primary key";
      } else {
        s.table = TableReference(*select);
        std::string head = sql.substr(0, select->from_pos);
        while (!head.empty() && head.back() == ' ') head.pop_back();
        std::string middle = sql.substr(select->from_pos, select->table_end - select->from_pos);
        std::string tail = sql.substr(select->table_end, select->statement_end - select->table_end);
        if (lock == LockKind::kPessimistic && !select->has_lock_clause) {
          if (dialect.lock == LockStyle::kTableHint) middle += " WITH (UPDLOCK, ROWLOCK)";
          if (dialect.lock == LockStyle::kForUpdate) tail += " FOR UPDATE";
          s.holding = dialect.lock != LockStyle::kNone;
        }
        augmented = head + key_list + " " + middle + tail;
      }
    }
  }

  if (s.holding) s.hold = connection.HoldRows();
  // Should the rest fail, the rows are let go again (the destructor does not run).
  struct HoldGuard {
    Impl& s;
    ~HoldGuard() {
      if (!s.open && s.holding) {
        s.holding = false;
        s.connection->ReleaseRowsQuietly(s.hold);
      }
    }
  } guard{s};
  auto statement = std::make_unique<odbc::Statement>(connection);
  if (!statement->TryExecute(augmented, params, dialect.datetime_param)) {
    if (augmented == sql || statement->ConnectionLost()) statement->Fail("the query failed");
    // What the layer added may be what failed (a view without a row identity, a lock the
    // database refuses here): the statement as given still reads its rows, only not for
    // writing. Its own failure is the one to report.
    if (s.holding) {
      s.holding = false;
      connection.ReleaseRowsQuietly(s.hold);
    }
    statement = std::make_unique<odbc::Statement>(connection);
    statement->Execute(sql, params, dialect.datetime_param);
    s.table.clear();
    s.why_not_updatable = "the rows cannot be identified for writing";
    s.identity_selected = false;
    hidden = 0;
  }
  s.Read(*statement, hidden);
  s.open = true;
}

RowSet::~RowSet() {
  if (impl_->holding && impl_->connection->is_open()) {
    impl_->holding = false;
    impl_->connection->ReleaseRowsQuietly(impl_->hold);
  }
}

long RowSet::RowCount() const {
  impl_->CheckOpen();
  return static_cast<long>(impl_->rows.size());
}

bool RowSet::Eof() const {
  impl_->CheckOpen();
  return impl_->position >= impl_->rows.size();
}

base::Value RowSet::Field(const std::string& column) const {
  const Impl& s = *impl_;
  s.CheckOpen();
  const size_t index = s.ColumnIndex(column);
  s.CheckCurrentRow();
  for (const auto& [written_index, value] : s.written) {
    if (written_index == index) return value;
  }
  return s.rows[s.position][index];
}

void RowSet::SetField(const std::string& column, const base::Value& value) {
  Impl& s = *impl_;
  s.CheckOpen();
  const size_t index = s.ColumnIndex(column);
  s.CheckCurrentRow();
  if (s.lock == LockKind::kReadOnly) {
    throw base::Error(kNotUpdatable,
                      "Current Recordset does not support updating: it is read-only");
  }
  for (auto& [written_index, written_value] : s.written) {
    if (written_index == index) {
      written_value = value;
      return;
    }
  }
  s.written.emplace_back(index, value);
}

void RowSet::Impl::Update() {
  CheckCurrentRow();
  if (written.empty()) {
    Release();
    return;
  }
  if (table.empty()) {
    throw base::Error(kNotUpdatable,
                      "Current Recordset does not support updating: " + why_not_updatable);
  }
  const Dialect& dialect = connection->dialect();
  // While the rows are still held (locked in the transaction this row set opened), nobody else
  // can change or move them: the identity read with them names the row exactly, and the
  // catalogue need not be asked (should a statement of this same connection have changed the row
  // meanwhile, the identity finds nothing and Update fails; it never finds another row).
  // Otherwise the primary key, which stays with the row when others change it, names it where
  // the rows carry it.
  const bool held = Held();
  if (!(held && identity_selected)) FindKey();
  std::vector<base::Value>& row = rows[position];
  std::string sql = "UPDATE " + table + " SET ";
  std::vector<base::Value> params;
  for (size_t i = 0; i < written.size(); ++i) {
    sql += (i == 0 ? "" : ", ") + QuoteName(TableColumn(written[i].first)) + " = ?";
    params.push_back(ForColumn(written[i].second, columns[written[i].first].type));
  }
  sql += " WHERE ";
  const bool by_identity = (held && identity_selected) || key_columns.empty();
  if (by_identity) {
    sql += dialect.row_identity_condition;
    sql += dialect.row_identity_returning;
    params.push_back(row[visible]);
  } else {
    for (size_t k = 0; k < key_columns.size(); ++k) {
      sql += (k == 0 ? "" : " AND ") + QuoteName(key_columns[k]) + " = ?";
      params.push_back(row[key_values[k]]);
    }
  }
  odbc::Statement statement(*connection);
  statement.Execute(sql, params, dialect.datetime_param);
  long changed = 0;
  if (by_identity && *dialect.row_identity_returning != '\0') {
    // The row's identity moves with every change (PostgreSQL's ctid): keep the new one, so that
    // a second Update of this row finds it.
    const std::vector<odbc::Column> returned = statement.Columns();
    while (statement.Fetch()) {
      row[visible] = statement.Get(0, returned.at(0).type);
      ++changed;
    }
  } else {
    changed = statement.RowsChanged();
  }
  if (changed != 1) {
    throw base::Error(
        kRowNotLocated,
        "Row cannot be located for updating: it was changed or removed since it was read");
  }
  for (auto& [index, value] : written) {
    for (size_t k = 0; k < key_columns.size(); ++k) {  // a hidden copy of a changed key
      if (key_values[k] >= visible && base::EqualNoCase(key_columns[k], TableColumn(index))) {
        row[key_values[k]] = value;
      }
    }
    row[index] = std::move(value);
  }
  written.clear();
  Release();
}

void RowSet::Update() {
  impl_->CheckOpen();
  impl_->Update();
}

void RowSet::MoveNext() {
  Impl& s = *impl_;
  s.CheckOpen();
  s.CheckCurrentRow();
  if (!s.written.empty()) s.Update();  // moving off a written row saves it, as Update would
  ++s.position;
}

void RowSet::Close() {
  Impl& s = *impl_;
  if (!s.open) return;
  s.open = false;
  s.written.clear();
  s.rows.clear();
  if (s.holding && s.connection->is_open()) s.Release();
  s.holding = false;
}

}  // namespace stores
