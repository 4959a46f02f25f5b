/*
 * Checks, database by database, the plan by which a writable row set finds its rows again: the
 * rewritten SELECT, the write strategy, the hidden columns and the hold. Each case is a row of a
 * table that CheckAll runs through AnalyzeSelect, NeedsPrimaryKey and LocateRows in the order
 * RowSet uses them. No database is opened: the primary key and the driver's ability to write
 * through a cursor are given as inputs. The expected statements are compared character by
 * character, spaces included.
 */
#include "stores/row_location.h"

#include <gtest/gtest.h>

namespace stores {
namespace {

using Key = std::optional<std::vector<std::string>>;
// Differs from kNoKey: LocateRows takes an absent key as unknown and only an empty one as keyless,
// and only the latter can lead to kThroughCursor.
const Key kNotAsked = std::nullopt;
const Key kNoKey = std::vector<std::string>{};  // asked: the table has none

// Inputs first, then the expected results; the rows below are filled by position, so a field added
// or moved here shifts every one of them.
struct Case {
  const char* sql;
  LockKind lock;
  Key primary_key;     // given exactly where NeedsPrimaryKey asks for it
  bool cursor_writes;  // the driver can write a row through its cursor
  // What comes out.
  const char* statement;
  WriteStrategy write;
  size_t hidden;
  bool holds_rows;
  // One field serves both, as write tells which applies: with kNone it is compared with why_not,
  // otherwise with table.
  const char* table_or_why;  // the table an UPDATE names, or why the rows cannot be written
};

// The dialect is chosen by the name a DBMS reports for itself. The checks are EXPECTs, so one
// wrong case does not hide those after it, and the trace names the database and statement that
// failed.
void CheckAll(const char* dbms_name, const std::vector<Case>& cases) {
  const Dialect& dialect = DialectForDbms(dbms_name);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(dbms_name) + ": " + c.sql);
    const std::optional<SimpleSelect> select = AnalyzeSelect(c.sql);
    // Ties the two functions together: a case that supplies a key nobody asks for, or omits one
    // that is needed, fails here even if its plan comes out right.
    EXPECT_EQ(NeedsPrimaryKey(dialect, select, c.lock), c.primary_key.has_value());
    const RowLocation location =
        LocateRows(dialect, c.sql, select, c.lock, c.primary_key, c.cursor_writes);
    EXPECT_EQ(location.sql, c.statement);
    EXPECT_EQ(location.write, c.write);
    EXPECT_EQ(location.hidden, c.hidden);
    EXPECT_EQ(location.holds_rows, c.holds_rows);
    // The reason and the table exclude each other: the unused one must be left empty.
    if (c.write == WriteStrategy::kNone) {
      EXPECT_EQ(location.why_not, c.table_or_why);
      EXPECT_EQ(location.table, "");
    } else {
      EXPECT_EQ(location.table, c.table_or_why);
      EXPECT_EQ(location.why_not, "");
    }
    // Only kByKey passes the key on; a PostgreSQL row looked up with key id but written by ctid
    // leaves key_columns empty. A kByKey case must supply a key, since it is dereferenced here.
    EXPECT_EQ(location.key_columns,
              c.write == WriteStrategy::kByKey ? *c.primary_key : std::vector<std::string>{});
  }
}

// Short names that keep the rows of the case tables readable.
constexpr LockKind kReadOnly = LockKind::kReadOnly;
constexpr LockKind kPessimistic = LockKind::kPessimistic;
constexpr LockKind kOptimistic = LockKind::kOptimistic;
constexpr WriteStrategy kNone = WriteStrategy::kNone;
constexpr WriteStrategy kByIdentity = WriteStrategy::kByIdentity;
constexpr WriteStrategy kByKey = WriteStrategy::kByKey;
constexpr WriteStrategy kThroughCursor = WriteStrategy::kThroughCursor;

// Pessimistic rows are locked by FOR UPDATE, so their ctid cannot move before the write and no key
// is needed. Optimistic ones are not, so the key is asked for.
TEST(RowLocation, PostgresHoldsByIdentityAndLooksUpTheKeyOnlyForRowsNotHeld) {
  // The trailing semicolon of the second case is dropped, or FOR UPDATE would land after it. The
  // quoted case gives "public"."User Main" because one flag covers schema and table, and the alias
  // u is not part of the name. With key id the plan is still kByIdentity: the key only rules out
  // the cursor here. A table without one goes through the cursor when the driver can, with nothing
  // hidden, and falls back to ctid when it cannot.
  CheckAll(
      "PostgreSQL",
      {
          {"SELECT * FROM serv WHERE id = ?", kPessimistic, kNotAsked, false,
           "SELECT *, ctid AS kavro_key_0 FROM serv WHERE id = ? FOR UPDATE", kByIdentity, 1, true,
           "serv"},
          {"select money1 from ziliao where id=? order by id;", kPessimistic, kNotAsked, false,
           "select money1, ctid AS kavro_key_0 from ziliao where id=? order by id FOR UPDATE",
           kByIdentity, 1, true, "ziliao"},
          // A lock of its own: none added, and no hold.
          {"SELECT * FROM serv WHERE id = 1 FOR UPDATE", kPessimistic, kNotAsked, false,
           "SELECT *, ctid AS kavro_key_0 FROM serv WHERE id = 1 FOR UPDATE", kByIdentity, 1, false,
           "serv"},
          {"SELECT a FROM public.\"User Main\" u WHERE x = 1", kPessimistic, kNotAsked, false,
           "SELECT a, ctid AS kavro_key_0 FROM public.\"User Main\" u WHERE x = 1 FOR UPDATE",
           kByIdentity, 1, true, "\"public\".\"User Main\""},
          // Not held: the key, the better name, is looked up; a table without one is
          // written through the cursor where the driver can.
          {"SELECT * FROM serv WHERE id = ?", kOptimistic, Key{{"id"}}, true,
           "SELECT *, ctid AS kavro_key_0 FROM serv WHERE id = ?", kByIdentity, 1, false, "serv"},
          {"SELECT * FROM online WHERE name1 = ?", kOptimistic, kNoKey, true,
           "SELECT * FROM online WHERE name1 = ?", kThroughCursor, 0, false, "online"},
          {"SELECT * FROM online WHERE name1 = ?", kOptimistic, kNoKey, false,
           "SELECT *, ctid AS kavro_key_0 FROM online WHERE name1 = ?", kByIdentity, 1, false,
           "online"},
          {"SELECT count(*) AS n FROM serv", kPessimistic, kNotAsked, false,
           "SELECT count(*) AS n FROM serv", kNone, 0, false,
           "the statement does not read rows of one table"},
          {"SELECT * FROM serv", kReadOnly, kNotAsked, false, "SELECT * FROM serv", kNone, 0, false,
           "it is read-only"},
      });
}

// A rowid stays with its row, so no lock kind makes the key worth asking for.
TEST(RowLocation, SqliteAlwaysWritesByItsRowid) {
  // The pessimistic case adds no lock text and reports no hold, as this dialect has no row lock.
  // In the second case a cursor that can write changes nothing, because it counts only for a table
  // known to have no key. Two tables in FROM leave no single row to write back, so the statement
  // stays as given.
  CheckAll("SQLite", {
                         {"SELECT * FROM serv_u where servname=?", kPessimistic, kNotAsked, false,
                          "SELECT *, rowid AS kavro_key_0 FROM serv_u where servname=?",
                          kByIdentity, 1, false, "serv_u"},
                         {"SELECT name1, servid FROM online", kOptimistic, kNotAsked, true,
                          "SELECT name1, servid, rowid AS kavro_key_0 FROM online", kByIdentity, 1,
                          false, "online"},
                         {"SELECT * FROM serv, addr", kOptimistic, kNotAsked, false,
                          "SELECT * FROM serv, addr", kNone, 0, false,
                          "the statement does not read rows of one table"},
                         {"SELECT * FROM sqlip", kReadOnly, kNotAsked, false, "SELECT * FROM sqlip",
                          kNone, 0, false, "it is read-only"},
                     });
}

// With no row identity to select, the key is needed even for rows held locked.
TEST(RowLocation, SqlServerWritesByTheKeyOrThroughTheCursor) {
  // The lock hint follows the table name directly, before WHERE. The two-column key becomes
  // kavro_key_0 and kavro_key_1, with the quote in we"ird doubled. Where neither key nor cursor
  // serves, the plan is given up before the hint is added, so even a pessimistic statement comes
  // back unchanged and holds nothing. Brackets stay in the SELECT, while the UPDATE name is
  // rebuilt in double quotes.
  CheckAll(
      "Microsoft SQL Server",
      {
          {"SELECT * FROM serv WHERE id = ?", kPessimistic, Key{{"id"}}, false,
           "SELECT *, \"id\" AS kavro_key_0 FROM serv WITH (UPDLOCK, ROWLOCK) WHERE id = ?", kByKey,
           1, true, "serv"},
          {"SELECT s.servername FROM serv AS s WHERE s.id = 1", kOptimistic, Key{{"id", "we\"ird"}},
           true,
           "SELECT s.servername, \"id\" AS kavro_key_0, \"we\"\"ird\" AS kavro_key_1 FROM serv AS "
           "s WHERE s.id = 1",
           kByKey, 2, false, "serv"},
          {"SELECT * FROM online WHERE name1 = ?", kPessimistic, kNoKey, true,
           "SELECT * FROM online WITH (UPDLOCK, ROWLOCK) WHERE name1 = ?", kThroughCursor, 0, true,
           "online"},
          {"SELECT * FROM online WHERE name1 = ?", kPessimistic, kNoKey, false,
           "SELECT * FROM online WHERE name1 = ?", kNone, 0, false,
           "the table online has no primary key, and the driver cannot write a row through its "
           "cursor"},
          {"SELECT * FROM [dbo].[serv]", kOptimistic, Key{{"id"}}, false,
           "SELECT *, \"id\" AS kavro_key_0 FROM [dbo].[serv]", kByKey, 1, false,
           "\"dbo\".\"serv\""},
          {"SELECT * FROM serv", kReadOnly, kNotAsked, false, "SELECT * FROM serv", kNone, 0, false,
           "it is read-only"},
      });
}

// Expects the cautious plan: no identity column, no lock text and no hold, even for a pessimistic
// read.
TEST(RowLocation, AnUnknownDatabaseLocksNothingAndWritesByTheKey) {
  // The key serves first, then the cursor, then nothing, as on SQL Server but without the hint.
  // DISTINCT merges rows, so its output cannot be traced to one row of the table, and the key is
  // not asked for.
  CheckAll("Oracle",
           {
               {"SELECT * FROM serv WHERE id = ?", kPessimistic, Key{{"id"}}, false,
                "SELECT *, \"id\" AS kavro_key_0 FROM serv WHERE id = ?", kByKey, 1, false, "serv"},
               {"SELECT * FROM online", kPessimistic, kNoKey, true, "SELECT * FROM online",
                kThroughCursor, 0, false, "online"},
               {"SELECT * FROM online", kOptimistic, kNoKey, false, "SELECT * FROM online", kNone,
                0, false,
                "the table online has no primary key, and the driver cannot write a row through "
                "its cursor"},
               {"SELECT DISTINCT servername FROM serv", kOptimistic, kNotAsked, false,
                "SELECT DISTINCT servername FROM serv", kNone, 0, false,
                "the statement does not read rows of one table"},
           });
}

}  // namespace
}  // namespace stores
