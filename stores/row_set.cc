#include "stores/row_set.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/error.h"
#include "base/mutex.h"
#include "base/text.h"
#include "stores/connection_state.h"
#include "stores/dialect.h"
#include "stores/odbc.h"
#include "stores/odbc_calls.h"
#include "stores/primary_key.h"
#include "stores/row_location.h"
#include "stores/simple_select.h"

namespace stores {

namespace {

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

bool IsNumericType(SQLSMALLINT type) {
  switch (type) {
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      return true;
    default:
      return false;
  }
}

bool IsWholeNumberType(SQLSMALLINT type) {
  switch (type) {
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
      return true;
    default:
      return false;
  }
}

// The value in column `index` of the current row read as text; Null when it is one.
base::Value ColumnText(odbc::Statement& statement, size_t index) {
  char buffer[512];
  SQLLEN indicator = 0;
  const SQLRETURN rc = SQLGetData(statement.handle(), static_cast<SQLUSMALLINT>(index + 1),
                                  odbc::kTextCType, buffer, sizeof buffer, &indicator);
  if (!SQL_SUCCEEDED(rc) || indicator == SQL_NULL_DATA) {
    return base::Value::Null();
  }
  const auto room = static_cast<SQLLEN>(sizeof buffer - odbc::kTextUnitBytes);
  const SQLLEN length = (indicator == SQL_NO_TOTAL || indicator > room) ? room : indicator;
  return base::Value(odbc::TextFromDriver(std::string_view(buffer, static_cast<size_t>(length))));
}

// SQLite also keeps a real number in a whole-number column as it was given (0.5, 1e300), and its
// driver, asked for a whole number, hands out the whole number its text begins with (0, 1). The
// value is read as text instead: a whole number in 64 bits comes back as the driver's read would
// give it, any other number as the real number it is, anything else as text.
base::Value WholeNumberColumnOnSqlite(odbc::Statement& statement, size_t index, SQLSMALLINT type) {
  base::Value text = ColumnText(statement, index);
  if (text.IsNull()) return text;
  const std::string& digits = text.text_value();
  constexpr auto kLeast = std::numeric_limits<int64_t>::min();
  constexpr auto kGreatest = std::numeric_limits<int64_t>::max();
  if (const std::optional<long long> whole = base::WholeNumberIn(digits, kLeast, kGreatest)) {
    const bool small = type != SQL_INTEGER && type != SQL_BIGINT;
    if (small && *whole >= std::numeric_limits<int16_t>::min() &&
        *whole <= std::numeric_limits<int16_t>::max()) {
      return base::Value(static_cast<int16_t>(*whole));
    }
    if (*whole >= std::numeric_limits<int32_t>::min() &&
        *whole <= std::numeric_limits<int32_t>::max()) {
      return base::Value(static_cast<int32_t>(*whole));
    }
    return base::Value(static_cast<double>(*whole));
  }
  if (const std::optional<double> number = base::NumberFromText(digits)) {
    return base::Value(*number);
  }
  return text;
}

// The kind of cursor through which the driver writes a row in place, or 0 when it has none. A
// dynamic one first: SQL Server turns a keyset cursor over a table without a unique index into a
// static one, which it never writes.
SQLULEN UpdatableCursorType(SQLHDBC dbc) {
  const struct {
    SQLUSMALLINT info;
    SQLULEN type;
  } kinds[] = {{SQL_DYNAMIC_CURSOR_ATTRIBUTES1, SQL_CURSOR_DYNAMIC},
               {SQL_KEYSET_CURSOR_ATTRIBUTES1, SQL_CURSOR_KEYSET_DRIVEN},
               {SQL_STATIC_CURSOR_ATTRIBUTES1, SQL_CURSOR_STATIC}};
  for (const auto& kind : kinds) {
    SQLUINTEGER attributes = 0;
    const SQLRETURN rc = SQLGetInfo(dbc, kind.info, &attributes, sizeof attributes, nullptr);
    if (SQL_SUCCEEDED(rc) && (attributes & SQL_CA1_POS_UPDATE)) {
      return kind.type;
    }
  }
  return 0;
}

// Moves the cursor onto row `index` (0-based) of its result.
bool PositionOn(SQLHSTMT statement, size_t index) {
  if (SQL_SUCCEEDED(
          SQLFetchScroll(statement, SQL_FETCH_ABSOLUTE, static_cast<SQLLEN>(index + 1)))) {
    return true;
  }
  // A cursor that cannot jump (a dynamic one) walks there from the start.
  if (!SQL_SUCCEEDED(SQLFetchScroll(statement, SQL_FETCH_FIRST, 0))) return false;
  for (size_t i = 0; i < index; ++i) {
    if (!SQL_SUCCEEDED(SQLFetchScroll(statement, SQL_FETCH_NEXT, 0))) return false;
  }
  return true;
}

// AnalyzeSelect, kept for the statements it saw last: a program runs the same few statements
// again and again. One for all threads: no thread-local object that needs destroying (MinGW's
// thread-local storage frees such an object's memory before its destructor runs).
std::optional<SimpleSelect> AnalyzedSelect(const std::string& sql) {
  constexpr size_t kKept = 64;
  struct Kept {
    base::Mutex mutex;
    std::unordered_map<std::string, std::optional<SimpleSelect>> selects GUARDED_BY(mutex);
  };
  static Kept* kept = new Kept;  // never destroyed: row sets may open during exit
  {
    base::MutexLock lock(kept->mutex);
    if (auto found = kept->selects.find(sql); found != kept->selects.end()) return found->second;
  }
  std::optional<SimpleSelect> select = AnalyzeSelect(sql);
  base::MutexLock lock(kept->mutex);
  if (kept->selects.size() >= kKept) kept->selects.clear();
  kept->selects.emplace(sql, select);
  return select;
}

}  // namespace

struct RowSet::Impl {
  Connection* connection = nullptr;
  ConnectionState& state() const { return ConnectionState::Of(*connection); }
  bool open = false;
  LockKind lock = LockKind::kReadOnly;
  bool holding = false;  // this row set took part in holding the connection's rows
  uint64_t hold = 0;     // which hold (ConnectionState::HoldRows)

  // Its rows are still held: the hold has not ended with its transaction meanwhile.
  bool Held() const { return holding && connection->is_open() && state().RowsHeld(hold); }

  std::vector<odbc::Column> columns;  // visible ones first, then the hidden key columns
  size_t visible = 0;
  std::vector<std::vector<base::Value>> rows;
  size_t position = 0;
  std::vector<std::pair<size_t, base::Value>> written;  // column index, value, in the order written

  // How Update finds the row again (row_location.h), and what it learns of the key on the way.
  SimpleSelect select;  // the one table read, where the SELECT reads one
  RowLocation location;
  bool keys_known = false;               // the primary key has been looked up
  std::vector<std::string> key_columns;  // the primary key; empty: the row identity
  std::vector<size_t> key_values;        // where each key column's value is in a row
  // kThroughCursor: the cursor the rows were read with, kept open until Close.
  std::unique_ptr<odbc::Statement> cursor;
  SQLUSMALLINT row_status = SQL_ROW_SUCCESS;  // what the cursor's last operation did to its row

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
    const bool keeps_any_kind = std::string_view(connection->dialect().name) == "sqlite";
    while (statement.Fetch()) {
      std::vector<base::Value> row;
      row.reserve(columns.size());
      for (size_t i = 0; i < columns.size(); ++i) {
        const SQLSMALLINT type = columns[i].type;
        if (keeps_any_kind && IsWholeNumberType(type)) {
          row.push_back(WholeNumberColumnOnSqlite(statement, i, type));
          continue;
        }
        base::Value value = statement.Get(i, type);
        // SQLite keeps whatever it is given, text in a numeric column included, and its driver
        // hands such a value out as Null when asked for a number. Read again as text, it shows
        // for what it is, so that a caller fails on it instead of taking it for a missing value.
        if (keeps_any_kind && value.IsNull() && IsNumericType(type)) {
          value = ColumnText(statement, i);
        }
        row.push_back(std::move(value));
      }
      rows.push_back(std::move(row));
    }
  }

  void Release() {
    if (!holding) return;
    holding = false;
    state().ReleaseRows(hold);
  }

  // The same where a failure of the commit must not hide another one, or none can be reported.
  void ReleaseQuietly() noexcept {
    if (!holding || !connection->is_open()) return;
    holding = false;
    state().ReleaseRowsQuietly(hold);
  }

  // A statement on a handle of its own (its cursor settings must not stay with the connection's
  // kept one) whose cursor, of `cursor_type`, writes the rows it reads.
  std::unique_ptr<odbc::Statement> WritingCursor(SQLULEN cursor_type) {
    auto statement = std::make_unique<odbc::Statement>(state().dbc(), state().secrets());
    // A driver that gives another kind says so; what it settled on is read back once the
    // statement has run.
    odbc::SetStatementAttribute(statement->handle(), SQL_ATTR_CURSOR_TYPE, cursor_type);
    odbc::SetStatementAttribute(
        statement->handle(), SQL_ATTR_CONCURRENCY,
        lock == LockKind::kPessimistic ? SQL_CONCUR_LOCK : SQL_CONCUR_ROWVER);
    SQLSetStmtAttr(statement->handle(), SQL_ATTR_ROW_STATUS_PTR, &row_status, 0);
    return statement;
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

  // What was planned turns out not to serve: the rows cannot be written, for `why`.
  void CannotWrite(std::string why) {
    location.write = WriteStrategy::kNone;
    location.table.clear();
    location.why_not = std::move(why);
  }

  void Update();
  void UpdateThroughCursor();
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

  // How the rows are found again to be written (row_location.h). What that needs to know of the
  // table and the driver is asked only where the answer matters: the catalogue for the primary
  // key (kept, primary_key.h), the driver for a cursor that writes for a table without one.
  const std::optional<SimpleSelect> select =
      lock == LockKind::kReadOnly ? std::nullopt : AnalyzedSelect(sql);
  if (select) s.select = *select;
  std::optional<std::vector<std::string>> key;
  if (NeedsPrimaryKey(dialect, select, lock)) key = PrimaryKey(connection, *select);
  const SQLULEN cursor_type = key && key->empty() ? UpdatableCursorType(s.state().dbc()) : 0;
  s.location = LocateRows(dialect, sql, select, lock, key, cursor_type != 0);
  if (s.location.write == WriteStrategy::kByKey) {
    s.key_columns = s.location.key_columns;
    s.keys_known = true;
  }
  s.holding = s.location.holds_rows;

  // A row set that holds rows outside any transaction begins one, and runs its first statement.
  const bool begins_transaction = s.holding && !s.state().InAnyTransaction();
  if (s.holding) s.hold = s.state().HoldRows();
  // Should the rest fail, the rows are let go again (the destructor does not run).
  struct HoldGuard {
    Impl& s;
    ~HoldGuard() {
      if (!s.open) s.ReleaseQuietly();
    }
  } guard{s};
  const bool through_cursor = s.location.write == WriteStrategy::kThroughCursor;
  std::unique_ptr<odbc::Statement> statement =
      through_cursor ? s.WritingCursor(cursor_type) : std::make_unique<odbc::Statement>(s.state());
  bool ran = statement->TryExecute(s.location.sql, params, dialect.datetime_param);
  if (!ran && begins_transaction && statement->KeptPlanRefused()) {
    // Its failure undid nothing but the transaction it began, which begins again, and the
    // statement is prepared afresh.
    s.ReleaseQuietly();
    s.holding = true;
    s.hold = s.state().HoldRows();
    statement = through_cursor ? s.WritingCursor(cursor_type)
                               : std::make_unique<odbc::Statement>(s.state());
    ran = statement->TryExecute(s.location.sql, params, dialect.datetime_param);
  }
  if (!ran) {
    // A lost connection, or a statement out of time (rows another session holds), is the
    // failure to report whatever the statement was.
    if ((s.location.sql == sql && !through_cursor) || statement->ConnectionLost() ||
        statement->RanOutOfTime()) {
      statement->Fail("the query failed");
    }
    // What the layer added may be what failed (a view without a row identity, a lock the
    // database refuses here, a cursor the driver cannot give): the statement as given still
    // reads its rows, only not for writing. Its own failure is the one to report.
    s.ReleaseQuietly();
    statement = std::make_unique<odbc::Statement>(s.state());
    statement->Execute(sql, params, dialect.datetime_param);
    s.CannotWrite(s.select.table.empty()
                      ? std::string("the rows cannot be identified for writing")
                      : "the rows of " + s.select.table + " cannot be identified for writing");
    s.location.hidden = 0;
  }
  if (s.location.write == WriteStrategy::kThroughCursor) {
    SQLULEN concurrency = SQL_CONCUR_READ_ONLY;
    SQLGetStmtAttr(statement->handle(), SQL_ATTR_CONCURRENCY, &concurrency, 0, nullptr);
    if (concurrency == SQL_CONCUR_READ_ONLY) {
      s.CannotWrite("the table " + s.select.table +
                    " has no primary key, and the driver's cursor over it is read-only");
    }
  }
  s.Read(*statement, s.location.hidden);
  if (s.location.write == WriteStrategy::kThroughCursor) s.cursor = std::move(statement);
  // A view gives its rows no identity (SQLite's rowid of one is Null): they cannot be found
  // again, and writing them would fail only at Update.
  if (s.location.write == WriteStrategy::kByIdentity) {
    for (const std::vector<base::Value>& row : s.rows) {
      if (!row[s.visible].IsNull()) continue;
      s.CannotWrite("the rows of " + s.select.table + " have no identity to be found by");
      break;
    }
  }
  s.open = true;
}

RowSet::~RowSet() { impl_->ReleaseQuietly(); }

long RowSet::RowCount() const {
  impl_->CheckOpen();
  return static_cast<long>(impl_->rows.size());
}

bool RowSet::Eof() const {
  impl_->CheckOpen();
  return impl_->position >= impl_->rows.size();
}

bool RowSet::CanUpdate() const {
  impl_->CheckOpen();
  return impl_->location.write != WriteStrategy::kNone;
}

std::string RowSet::WhyNotUpdatable() const {
  if (CanUpdate()) return "";
  return impl_->location.why_not;
}

base::Value RowSet::Field(const std::string& column) const {
  const Impl& s = *impl_;
  s.CheckOpen();
  // A statement that gave no result at all (a change returning what it changed, that changed
  // nothing) names no columns: it has no current row to read either.
  if (s.visible == 0) s.CheckCurrentRow();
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
    throw base::Error(base::kNotUpdatable,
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
  if (location.write == WriteStrategy::kThroughCursor) {
    UpdateThroughCursor();
    return;
  }
  if (location.write == WriteStrategy::kNone) {
    throw base::Error(base::kNotUpdatable,
                      "Current Recordset does not support updating: " + location.why_not);
  }
  const Dialect& dialect = connection->dialect();
  // While the rows are still held (locked in the transaction this row set opened), nobody else
  // can change or move them: the identity read with them names the row exactly, and the
  // catalogue need not be asked (should a statement of this same connection have changed the row
  // meanwhile, the identity finds nothing and Update fails; it never finds another row).
  // Otherwise the primary key, which stays with the row when others change it, names it where
  // the rows carry it.
  const bool held_by_identity = Held() && location.write == WriteStrategy::kByIdentity;
  if (!held_by_identity) FindKey();
  std::vector<base::Value>& row = rows[position];
  std::string sql = "UPDATE " + location.table + " SET ";
  std::vector<base::Value> params;
  for (size_t i = 0; i < written.size(); ++i) {
    sql += (i == 0 ? "" : ", ") + QuoteName(TableColumn(written[i].first)) + " = ?";
    params.push_back(ForColumn(written[i].second, columns[written[i].first].type));
  }
  sql += " WHERE ";
  const bool by_identity = held_by_identity || key_columns.empty();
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
  state().PrepareChange();
  odbc::Statement statement(state());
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
        base::kRowNotLocated,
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

// A positioned update: the cursor goes back onto the row, the written fields are bound to their
// columns (the others are left as they are) and the driver writes the row it is on.
void RowSet::Impl::UpdateThroughCursor() {
  state().PrepareChange();
  const SQLHSTMT handle = cursor->handle();
  SQLFreeStmt(handle, SQL_UNBIND);
  if (!PositionOn(handle, position)) cursor->Fail("cannot find the row again to write it");
  std::vector<odbc::BoundValue> values;
  values.reserve(written.size());  // bound by address: never moved
  for (const auto& [index, value] : written) {
    odbc::BoundValue& bound =
        values.emplace_back(ForColumn(value, columns[index].type), DateTimeParam::kTimestamp);
    if (!SQL_SUCCEEDED(SQLBindCol(handle, static_cast<SQLUSMALLINT>(index + 1), bound.c_type,
                                  bound.data(), bound.buffer_length(), &bound.indicator))) {
      cursor->Fail("cannot bind column " + columns[index].name);
    }
  }
  const SQLRETURN rc = SQLSetPos(handle, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE);
  if (!SQL_SUCCEEDED(rc)) {
    const base::Error error =
        odbc::DiagnosticsError(SQL_HANDLE_STMT, handle, "cannot write the row", state().secrets());
    SQLFreeStmt(handle, SQL_UNBIND);
    throw error;
  }
  // A row that another session changed since it was read is left as it is, and the driver says
  // so in the row's status (with 01001, "cursor operation conflict").
  const bool conflict = row_status != SQL_ROW_UPDATED && row_status != SQL_ROW_SUCCESS &&
                        !(row_status == SQL_ROW_SUCCESS_WITH_INFO &&
                          odbc::FirstSqlState(SQL_HANDLE_STMT, handle) != "01001");
  SQLLEN changed = -1;
  SQLRowCount(handle, &changed);
  SQLFreeStmt(handle, SQL_UNBIND);
  if (conflict || changed == 0) {
    throw base::Error(
        base::kRowNotLocated,
        "Row cannot be located for updating: it was changed or removed since it was read");
  }
  std::vector<base::Value>& row = rows[position];
  for (auto& [index, value] : written) row[index] = std::move(value);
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
  s.cursor.reset();
  if (s.holding && s.connection->is_open()) s.Release();
  s.holding = false;
}

}  // namespace stores
