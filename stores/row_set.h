// RowSet: the rows of one SELECT, opened on a Connection with a cursor kind and a lock kind, read
// and written field by field by column name. The row count is exact for every kind. Update stores
// the written fields of exactly the current row, in one statement that names the row by the
// database's own row identity while the row is held, otherwise by the table's primary key. A
// table without a primary key is written through the driver's cursor (a positioned update, which
// also tells a row changed since it was read), except where the database's row identity stays
// with the row for good (SQLite's rowid). Whether a row set can be written is known once it is
// open: CanUpdate. How a row is found again is decided as the row set opens (row_location.h).
//
// A pessimistic lock holds the rows read (where the database can) until Update or Close, so that
// the procedure that read a row can write it back: PostgreSQL and SQL Server in a transaction
// (FOR UPDATE / UPDLOCK), SQLite not at all (it has one writer at a time anyway). Moving off a row
// with written fields saves them first, as Update would; Close drops them.
// Thread rule: a row set belongs to the thread that holds its connection; a connection and its
// row sets are used by one thread at a time.
#ifndef KAVRO_STORES_ROW_SET_H_
#define KAVRO_STORES_ROW_SET_H_

#include <memory>
#include <string>
#include <vector>

#include "base/value.h"
#include "stores/connection.h"

namespace stores {

enum class CursorKind { kForwardOnly, kKeyset, kDynamic, kStatic };
enum class LockKind { kReadOnly, kPessimistic, kOptimistic };

class RowSet {
 public:
  // Opens the row set positioned on its first row; `?` in `sql` marks a parameter.
  RowSet(Connection& connection, const std::string& sql, const std::vector<base::Value>& params,
         CursorKind cursor, LockKind lock);
  ~RowSet();
  RowSet(const RowSet&) = delete;
  RowSet& operator=(const RowSet&) = delete;

  long RowCount() const;
  bool Eof() const;  // no current row
  // Whether Update can store written fields; when not, why (for a message: "the table serv has
  // no primary key ...").
  bool CanUpdate() const;
  std::string WhyNotUpdatable() const;

  // The current row's value of a column (case-insensitive name); Null for a database null.
  // Fails with kNoCurrentRow at the end of the set, kItemNotFound for an unknown column.
  base::Value Field(const std::string& column) const;
  // Sets a field of the current row until Update; same failures as Field.
  void SetField(const std::string& column, const base::Value& value);
  // Stores the current row's written fields.
  void Update();
  void MoveNext();
  void Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace stores

#endif  // KAVRO_STORES_ROW_SET_H_
