// The record-store layer against a real database: the same cases on PostgreSQL (psqlODBC) and on
// SQLite (the SQLite ODBC driver), both reached through the central connection string.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "base/datetime.h"
#include "base/error.h"
#include "stores/connection.h"
#include "stores/connection_state.h"
#include "stores/odbc.h"
#include "stores/primary_key.h"
#include "stores/row_set.h"
#include "stores/statement_watch.h"
#include "stores/transaction.h"
#include "tests/support/process.h"
#include "tests/support/test_env.h"

namespace stores {
namespace {

using testsupport::Backend;
using testsupport::CurrentBackend;

// A password the tests make up; it must never come back in a message.
constexpr const char* kMadeUpPassword = "Zq7-made-up-pw";

// What a test keeps of a base::Error. The number stays 0 when nothing was thrown, which is why
// tests that accept any failure compare it with 0.
struct Failure {
  long number = 0;
  std::string description;
};

// Runs f and turns the base::Error it throws into a value whose number and text can be checked
// afterwards. ADD_FAILURE marks the test as failed without leaving it, so an unexpected success is
// reported even where the caller drops the result. An exception of another type passes through.
Failure FailureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const base::Error& e) {
    return {e.number(), e.description()};
  }
  ADD_FAILURE() << "no error";
  return {};
}

// The result counts in days, so tolerances in the tests are fractions of a day: 60.0 / 86400 is
// one minute.
double Serial(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return base::SerialFromParts({y, mo, d, h, mi, s, ms});
}

// Gives each test the same rows in the central database, which outlives the tests. The tables are
// emptied at the start and not at the end, so that rows left by a test that broke off do not reach
// the next one. Only the tables listed in SetUp are emptied: a table or view that a test creates
// is its own to drop.
class StoresDb : public testing::Test {
 protected:
  void SetUp() override {
    // The SQLite central database is the file "zumeo" in the current folder.
    old_cwd_ = std::filesystem::current_path();
    // Has to come before the first Connection. The current folder belongs to the whole process,
    // not to the test, so TearDown must put it back.
    std::filesystem::current_path(testsupport::PathOf(testsupport::CentralFolder()));
    db_ = std::make_unique<Connection>(Central());
    for (const char* table : {"serv", "addr", "ziliao", "log", "user_main", "online", "errdata"}) {
      db_->Execute(std::string("DELETE FROM ") + table);
    }
    // The new connection is made before the assignment destroys the old one, so both are open for
    // a moment.
    db_ = std::make_unique<Connection>(Central());
    // Ids 2 and 3 share a servername: a query by that name finds two rows, and a write that lands
    // on the wrong one of them shows. Their tempurl differs as Null and empty text do.
    db_->Execute(
        "INSERT INTO serv (id, servername, times, servencryptname, servencryptpwd, tempurl, addr) "
        "VALUES (1, 'real1', NULL, 'acct', '1111111111', 'x', 'rtsp://r1/films'), "
        "(2, 'ftp1', NULL, 'kavro1', 'pw', NULL, 'ftp://f1:21/films'), "
        "(3, 'ftp1', NULL, 'kavro2', 'pw', '', 'ftp://f2/films')");
    // The first two rows are alike in every column given here and the table has no key, so no
    // value can tell one from the other.
    db_->Execute(
        "INSERT INTO online (name1, lasttime, servid) VALUES ('张三', NULL, 0), ('张三', NULL, 0), "
        "('li', NULL, 0)");
  }

  // The connection is closed while the current folder is still the one it was opened in. Some
  // tests have already reset db_ themselves; resetting it again does nothing.
  void TearDown() override {
    db_.reset();
    std::filesystem::current_path(old_cwd_);
  }

  static std::string Central() { return testsupport::CentralConnectionString(CurrentBackend()); }
  static std::string Password() { return testsupport::CentralPassword(CurrentBackend()); }

  // Every value of one column, in the order of `order_by`.
  std::vector<std::string> Column(const std::string& sql) {
    std::vector<std::string> values;
    // The statement has to name its column v, since the loop below reads that name.
    RowSet rows(*db_, sql, {}, CursorKind::kStatic, LockKind::kReadOnly);
    // ToText gives an empty text for Null, so Null and '' look the same in the list. A result
    // without rows gives an empty list.
    for (; !rows.Eof(); rows.MoveNext()) values.push_back(rows.Field("v").ToText());
    return values;
  }

  testsupport::TempDir dir_;
  std::filesystem::path old_cwd_;
  std::unique_ptr<Connection> db_;
};

// Where a process cannot break its own sockets (Windows), the watch ends a statement that waits
// longer than its time by cancelling it: the server stops it at once, long before it would end
// by itself.
TEST_F(StoresDb, AStatementTheWatchCancelsEndsAtOnce) {
  if (CurrentBackend() != Backend::kPg) GTEST_SKIP() << "SQLite has no statement that waits";
  // Works below RowSet, on a statement of its own, because the watch needs the statement's handle
  // to cancel it.
  odbc::Statement statement(ConnectionState::Of(*db_).dbc(), {});
  const auto start = std::chrono::steady_clock::now();
  // Both flags start at the value that fails the test, so only a real outcome can make it pass.
  bool ran = true;
  bool cancelled = false;
  {
    // With no socket given, the constructor goes on to ArmCancel: after 300 ms the watch's thread
    // calls SQLCancel while this thread still waits inside TryExecute.
    WatchedCall call(std::nullopt, statement.handle(), std::chrono::milliseconds(300));
    ran = statement.TryExecute("SELECT pg_sleep(20)", {}, DateTimeParam::kTimestamp);
    // Finish returns true only when the entry had fired before it was disarmed. The destructor
    // calls Finish once more, finds the ticket already 0 and disarms nothing.
    cancelled = call.Finish();
  }
  EXPECT_FALSE(ran);
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(odbc::FirstSqlState(SQL_HANDLE_STMT, statement.handle()), "57014");  // cancelled
  // The limit lies between the 300 ms of the watch and the 20 s of the sleep: a slow machine has
  // room, and the sleep is still proved to have been cut short.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
}

// The driver's catalogue answers with the names it was asked for (through the wide calls on
// Windows): a table's key, and none for a table without one.
TEST_F(StoresDb, TheKeyOfATableComesFromTheDriversCatalogue) {
  EXPECT_EQ(KeyColumns(*db_, "serv"), std::vector<std::string>{"id"});
  EXPECT_EQ(KeyColumns(*db_, "online"), std::vector<std::string>{});
}

TEST_F(StoresDb, KnowsItsDatabase) {
  EXPECT_EQ(db_->dbms_name(), CurrentBackend() == Backend::kPg ? "PostgreSQL" : "SQLite");
}

// Runs six queries with each pairing of four cursor kinds and three lock kinds, 72 row sets in
// all. The count is compared before the walk, with the rows actually met, and again after the
// walk, which must not change it.
TEST_F(StoresDb, RowCountIsExactForEveryKind) {
  const CursorKind cursors[] = {CursorKind::kForwardOnly, CursorKind::kKeyset, CursorKind::kDynamic,
                                CursorKind::kStatic};
  const LockKind locks[] = {LockKind::kReadOnly, LockKind::kPessimistic, LockKind::kOptimistic};
  const struct {
    const char* sql;
    long rows;
  } queries[] = {
      {"SELECT * FROM serv", 3},
      {"SELECT * FROM serv WHERE servername = ?", 2},
      {"SELECT servername FROM serv WHERE servername = ? ORDER BY id", 2},
      {"SELECT * FROM online WHERE name1 = ?", 2},
      {"SELECT * FROM serv WHERE id = 99", 0},
      {"SELECT count(*) AS n FROM serv", 1},
  };
  for (const auto& query : queries) {
    for (CursorKind cursor : cursors) {
      for (LockKind lock : locks) {
        SCOPED_TRACE(std::string(query.sql) + " cursor " + std::to_string(int(cursor)) + " lock " +
                     std::to_string(int(lock)));
        std::vector<base::Value> params;
        // The parameter follows from the text: none without a question mark, the name two rows
        // share for online, and otherwise 'ftp1', which matches ids 2 and 3.
        if (std::string(query.sql).find('?') != std::string::npos) {
          params.emplace_back(std::string(query.sql).find("online") != std::string::npos ? "张三"
                                                                                         : "ftp1");
        }
        RowSet rows(*db_, query.sql, params, cursor, lock);
        EXPECT_EQ(rows.RowCount(), query.rows);
        // A fresh row set stands on its first row, so Eof right after opening means that there are
        // no rows. That holds for id = 99, but not for count(*), which gives one row.
        EXPECT_EQ(rows.Eof(), query.rows == 0);
        long seen = 0;
        for (; !rows.Eof(); rows.MoveNext()) ++seen;
        EXPECT_EQ(seen, query.rows);
        EXPECT_EQ(rows.RowCount(), query.rows);
        rows.Close();
      }
    }
  }
}

TEST_F(StoresDb, ValuesRoundTrip) {
  // Each value goes in once as a bound parameter and once through SetField and Update, and comes
  // back as the same kind of value.
  struct Case {
    const char* column;
    base::Value value;
    base::ValueKind kind;
  };
  // The date with 125 ms checks that parts of a second survive. The text with both kinds of
  // quotes, a semicolon, dashes and a question mark checks that nothing in a value is read as SQL.
  // Empty text and Null are separate cases because each must come back as itself. 2147483647 is
  // the largest int32_t.
  const Case cases[] = {
      {"times", base::Value::DateTime(Serial(2026, 12, 21, 23, 59, 58, 125)),
       base::ValueKind::kDateTime},
      {"times", base::Value::DateTime(Serial(1999, 1, 1)), base::ValueKind::kDateTime},
      {"times", base::Value::Null(), base::ValueKind::kNull},
      {"servencryptname", base::Value("张三"), base::ValueKind::kText},
      {"servencryptname", base::Value("O'Brien \"x\"; -- ?"), base::ValueKind::kText},
      {"servencryptname", base::Value(""), base::ValueKind::kText},
      {"servencryptname", base::Value::Null(), base::ValueKind::kNull},
      {"id", base::Value(int32_t{2147483647}), base::ValueKind::kInt32},
  };
  // Starts clear of the fixture's ids 1 to 3. Each case takes two numbers, so the first one uses
  // 100 and 101.
  int next_id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " = " + c.value.ToText());
    const int id = next_id++;
    // Bound parameter.
    const std::string column = c.column;
    // Here the value under test is itself the row's id, so there is no other id to insert beside
    // it.
    if (column == "id") {
      db_->Execute("INSERT INTO serv (id, servername) VALUES (?, 'p')", {c.value});
    } else {
      db_->Execute("INSERT INTO serv (id, servername, " + column + ") VALUES (?, 'p', ?)",
                   {base::Value(int32_t{id}), c.value});
    }
    // SetField and Update on a second row.
    const int id2 = next_id++;
    db_->Execute("INSERT INTO serv (id, servername) VALUES (?, 'u')", {base::Value(int32_t{id2})});
    // The id is left out of this route, as the row is looked up by it.
    if (column != "id") {
      RowSet edit(*db_, "SELECT * FROM serv WHERE id = ?", {base::Value(int32_t{id2})},
                  CursorKind::kStatic, LockKind::kPessimistic);
      edit.SetField(c.column, c.value);
      edit.Update();
      edit.Close();
    }
    // The row of the first route is found by the id made for it or, when the id is what is tested,
    // by the value itself.
    const base::Value key = column == "id" ? c.value : base::Value(int32_t{id});
    for (const base::Value& which : {key, base::Value(int32_t{id2})}) {
      // In the id case the second row was inserted but not edited, so it holds nothing to compare.
      if (column == "id" && which.int_value() == id2) continue;
      RowSet rows(*db_, "SELECT * FROM serv WHERE id = ?", {which}, CursorKind::kKeyset,
                  LockKind::kReadOnly);
      ASSERT_FALSE(rows.Eof());
      const base::Value got = rows.Field(c.column);
      EXPECT_EQ(got.kind(), c.kind);
      // A Null that comes back is matched only by a Null that went in; base::Equal is asked only
      // about values that are not Null.
      EXPECT_TRUE(got.IsNull() ? c.value.IsNull() : base::Equal(got, c.value)) << got.ToText();
      if (c.kind == base::ValueKind::kDateTime) {
        // Half a millisecond, in days: a day has 86400000 ms. A time of 125 ms that came back as
        // 124 or 126 would fail.
        EXPECT_NEAR(got.double_value(), c.value.double_value(), 0.5 / 86400000);
      }
      if (c.kind == base::ValueKind::kText) {
        EXPECT_EQ(got.text_value(), c.value.text_value());
      }
    }
  }
}

TEST_F(StoresDb, ReadsTheKindsOfTheCentralColumns) {
  db_->Execute("INSERT INTO ziliao (id, num1, money1) VALUES (1, 0, 12.5)");
  db_->Execute("INSERT INTO addr (id, filename, href_id, free) VALUES (7, '电影/a.rm', 2, NULL)");
  RowSet z(*db_, "SELECT * FROM ziliao WHERE id = 1", {}, CursorKind::kStatic, LockKind::kReadOnly);
  EXPECT_EQ(z.Field("num1").kind(), base::ValueKind::kInt32);
  // The name is given in capitals on purpose: Field must find the column money1 whatever the case
  // of the letters.
  EXPECT_EQ(z.Field("MONEY1").kind(), base::ValueKind::kDouble);
  EXPECT_EQ(z.Field("money1").ToText(), "12.5");
  // The id goes in as the text "7" against a column of whole numbers, and the row must still be
  // found.
  RowSet a(*db_, "SELECT filename, href_id, free FROM addr WHERE id = ?", {base::Value("7")},
           CursorKind::kStatic, LockKind::kReadOnly);
  EXPECT_EQ(a.Field("filename").text_value(), "电影/a.rm");
  EXPECT_EQ(a.Field("href_id").int_value(), 2);
  EXPECT_TRUE(a.Field("free").IsNull());

  // Longer than one read of the driver: the text comes in pieces, split inside a character.
  std::string long_text = "x";
  while (long_text.size() < 20000) long_text += "张三 O'Brien ";
  // The text goes out as a parameter and comes straight back as a result column, so no table
  // column's length limits it. The condition on id keeps the result to one row.
  RowSet echo(*db_, "SELECT ? AS v FROM serv WHERE id = 1", {base::Value(long_text)},
              CursorKind::kStatic, LockKind::kReadOnly);
  EXPECT_EQ(echo.Field("v").text_value(), long_text);
}

// The column, not the value handed to SetField, decides what is stored: a double and an int16_t
// written to text columns come back as text.
TEST_F(StoresDb, WrittenFieldsTakeTheColumnsKind) {
  {
    // The scope ends this row set before the second one is opened, so the checks read what was
    // stored and not fields that were merely set.
    RowSet rows(*db_, "SELECT * FROM serv WHERE id = 1", {}, CursorKind::kStatic,
                LockKind::kPessimistic);
    // Ten digits are more than an int32_t holds, hence the double. Its text must have neither an
    // exponent nor a decimal point.
    rows.SetField("servencryptpwd", base::Value(9999999460.0));
    rows.SetField("servencryptname", base::Value(int16_t{42}));
    rows.Update();
  }
  RowSet rows(*db_, "SELECT * FROM serv WHERE id = 1", {}, CursorKind::kStatic,
              LockKind::kReadOnly);
  EXPECT_EQ(rows.Field("servencryptpwd").text_value(), "9999999460");
  EXPECT_EQ(rows.Field("servencryptname").text_value(), "42");
}

TEST_F(StoresDb, ParametersHoldingQuotesAreValues) {
  const std::string tricky = "x' OR '1'='1";
  db_->Execute("INSERT INTO serv (id, servername) VALUES (10, ?)", {base::Value(tricky)});
  // Pasted into the statement, this value would end the literal and make the condition true for
  // every row. Bound as a parameter it is merely a name that no row has, so the count is 0.
  RowSet none(*db_, "SELECT * FROM serv WHERE servername = ?", {base::Value("x' OR '1'='1' --")},
              CursorKind::kStatic, LockKind::kReadOnly);
  EXPECT_EQ(none.RowCount(), 0);
  RowSet one(*db_, "SELECT * FROM serv WHERE servername = ?", {base::Value(tricky)},
             CursorKind::kStatic, LockKind::kReadOnly);
  ASSERT_EQ(one.RowCount(), 1);
  EXPECT_EQ(one.Field("id").int_value(), 10);
}

TEST_F(StoresDb, TextParametersArriveAsWritten) {
  // The driver may write parameters into the statement as literals: each of these must still
  // arrive as exactly its own text, be found by it, and be written back by it.
  const std::string texts[] = {
      "C:\\new\\table",  // backslashes
      "it\\'s",          // a backslash before a quote
      "ends in \\",     "$1 and ? and :name", "-- /* not a comment",
      "false",  // five characters, which psqlODBC weighs as a possible boolean
      "(0,1)",          "张三 \t tab",        "",
  };
  // Raised before each use, so the nine texts get the ids 21 to 29, clear of the fixture's rows.
  int32_t id = 20;
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    ++id;
    db_->Execute("INSERT INTO serv (id, servername, addr) VALUES (?, ?, ?)",
                 {base::Value(id), base::Value(text), base::Value(text)});
    {
      // Two text parameters stand next to each other, so that a text whose end was misread, such
      // as the one ending in a backslash, would spill into the second. The empty text must be
      // found too, which it would not be if it had been stored as Null.
      RowSet rows(*db_, "SELECT * FROM serv WHERE servername = ? AND addr = ?",
                  {base::Value(text), base::Value(text)}, CursorKind::kStatic,
                  LockKind::kPessimistic);
      ASSERT_EQ(rows.RowCount(), 1);
      EXPECT_EQ(rows.Field("id").int_value(), id);
      EXPECT_EQ(rows.Field("servername").text_value(), text);
      // Doubled so that the value written back differs from the one the row was found by, except
      // for the empty text.
      rows.SetField("servencryptname", base::Value(text + text));
      rows.Update();
    }
    RowSet back(*db_, "SELECT servencryptname FROM serv WHERE id = ?", {base::Value(id)},
                CursorKind::kStatic, LockKind::kReadOnly);
    ASSERT_EQ(back.RowCount(), 1);
    EXPECT_EQ(back.Field("servencryptname").text_value(), text + text);
  }
}

TEST_F(StoresDb, UpdateStoresExactlyTheCurrentRow) {
  // serv has a primary key; online has none: PostgreSQL's rows are written through the driver's
  // cursor, SQLite's through the rowid.
  const double when = Serial(2026, 12, 21, 10, 30, 0);
  {
    RowSet rows(*db_, "SELECT * FROM serv WHERE servername = ? ORDER BY id", {base::Value("ftp1")},
                CursorKind::kStatic, LockKind::kPessimistic);
    // Both rows are in the result, but the row set stands on the first, id 2. Its Update must
    // leave id 3 alone although that row meets the same condition.
    ASSERT_EQ(rows.RowCount(), 2);
    rows.SetField("times", base::Value::DateTime(when));
    rows.SetField("servencryptname", base::Value("kavro9"));
    EXPECT_EQ(rows.Field("servencryptname").text_value(), "kavro9");  // before Update too
    rows.Update();
    rows.Close();
  }
  EXPECT_EQ(Column("SELECT servencryptname AS v FROM serv ORDER BY id"),
            (std::vector<std::string>{"acct", "kavro9", "kavro2"}));
  // Null reads as empty text, so only id 2 shows a date.
  EXPECT_EQ(Column("SELECT times AS v FROM serv ORDER BY id"),
            (std::vector<std::string>{"", "2026-12-21 10:30:00", ""}));

  {
    // Without the key among the columns: the row identity names the row.
    RowSet rows(*db_, "SELECT servencryptpwd FROM serv WHERE servername = ? ORDER BY id",
                {base::Value("ftp1")}, CursorKind::kStatic, LockKind::kOptimistic);
    rows.SetField("servencryptpwd", base::Value("only-id-2"));
    rows.Update();
  }
  EXPECT_EQ(Column("SELECT servencryptpwd AS v FROM serv ORDER BY id"),
            (std::vector<std::string>{"1111111111", "only-id-2", "pw"}));

  {
    // Two rows without a key and with the same values: a write that looked for its row by value
    // would change both.
    RowSet rows(*db_, "SELECT * FROM online WHERE name1 = ?", {base::Value("张三")},
                CursorKind::kStatic, LockKind::kPessimistic);
    ASSERT_EQ(rows.RowCount(), 2);
    EXPECT_FALSE(base::Equal(rows.Field("servid"), base::Value(int32_t{5})));
    EXPECT_EQ(FailureOf([&] { rows.Field("kavro_key_0"); }).number, base::kItemNotFound);  // hidden
    rows.SetField("lasttime", base::Value::DateTime(when));
    rows.SetField("servid", base::Value(int32_t{5}));
    rows.Update();
    // The same row again: its identity may have moved with the first change.
    rows.SetField("servid", base::Value(int32_t{6}));
    rows.Update();
    rows.Close();
  }
  // One 6 and no 5: the second Update found the very row the first had changed. Had it landed on
  // the twin, the list would hold a 5 and a 6.
  EXPECT_EQ(Column("SELECT servid AS v FROM online ORDER BY servid"),
            (std::vector<std::string>{"0", "0", "6"}));
  EXPECT_EQ(Column("SELECT name1 AS v FROM online WHERE servid = 6"),
            (std::vector<std::string>{"张三"}));
}

TEST_F(StoresDb, PessimisticRowsAreWrittenAndSeenByOthers) {
  RowSet rows(*db_, "SELECT * FROM serv WHERE servername = ?", {base::Value("real1")},
              CursorKind::kStatic, LockKind::kPessimistic);
  rows.SetField("servencryptpwd", base::Value("2222222222"));
  rows.Update();
  // Another connection sees only what is committed, and `rows` is still open here. The Update must
  // therefore have committed by itself, without waiting for a Close.
  Connection other(Central());
  RowSet seen(other, "SELECT servencryptpwd FROM serv WHERE id = 1", {}, CursorKind::kStatic,
              LockKind::kReadOnly);
  EXPECT_EQ(seen.Field("servencryptpwd").text_value(), "2222222222");
}

TEST_F(StoresDb, PessimisticRowsAreHeldUntilUpdateOrClose) {
  if (CurrentBackend() != Backend::kPg) GTEST_SKIP() << "SQLite holds no rows (one writer anyway)";
  // NOWAIT makes the server refuse at once instead of waiting for a row that another session
  // holds, so the statement answers whether the row is held and cannot hang the test.
  const std::string probe = "SELECT * FROM online WHERE name1 = 'li' FOR UPDATE NOWAIT";
  Connection other(Central());
  RowSet held(*db_, "SELECT * FROM online WHERE name1 = ?", {base::Value("li")},
              CursorKind::kStatic, LockKind::kPessimistic);
  // 55P03 is PostgreSQL's code for a lock that is not available; checking it tells a held row from
  // any other failure.
  const Failure busy = FailureOf([&] { other.Execute(probe); });
  EXPECT_NE(busy.description.find("55P03"), std::string::npos) << busy.description;
  held.SetField("servid", base::Value(int32_t{9}));
  held.Update();
  // A probe that succeeds locks the row itself, but its statement commits at once, so the row sets
  // opened further down find the row free.
  other.Execute(probe);  // free again

  RowSet closed(*db_, "SELECT * FROM online WHERE name1 = ?", {base::Value("li")},
                CursorKind::kStatic, LockKind::kPessimistic);
  closed.Close();
  other.Execute(probe);
  // This row set stays open during the last probe: one that only reads must hold nothing, whatever
  // its cursor kind.
  RowSet read_only(*db_, "SELECT * FROM online WHERE name1 = ?", {base::Value("li")},
                   CursorKind::kKeyset, LockKind::kReadOnly);
  other.Execute(probe);
}

TEST_F(StoresDb, LateLockReleaseHoldsUnchangedRowsUntilTheNextChange) {
  if (CurrentBackend() != Backend::kPg) GTEST_SKIP() << "SQLite holds no rows (one writer anyway)";
  Connection other(Central());
  // True while another session holds li's row. An error with any other code fails the test rather
  // than passing for a held row.
  auto li_held = [&] {
    try {
      other.Execute("SELECT * FROM online WHERE name1 = 'li' FOR UPDATE NOWAIT");
      return false;
    } catch (const base::Error& e) {
      EXPECT_NE(e.description().find("55P03"), std::string::npos) << e.description();
      return true;
    }
  };
  // Reads through the second connection and so sees the new name only once it is committed.
  auto renamed = [&] {
    RowSet seen(other, "SELECT servername FROM serv WHERE id = 2", {}, CursorKind::kStatic,
                LockKind::kReadOnly);
    return seen.Field("servername").ToText() == "renamed";
  };
  // The two flags belong together. A commit frees li's row and shows the change, a rollback frees
  // the row without the change, and work that changes nothing leaves the row held.
  const struct {
    const char* next;  // what the connection does after the row set let li's row go unchanged
    std::function<void(Connection&)> run;
    bool still_held;
    bool renamed;  // the change it made is there for others to see
  } cases[] = {
      {"a read",
       [](Connection& c) {
         RowSet read(c, "SELECT * FROM serv", {}, CursorKind::kKeyset, LockKind::kReadOnly);
       },
       true, false},
      {"another hold, unchanged",
       [](Connection& c) {
         RowSet held(c, "SELECT * FROM serv WHERE id = 1", {}, CursorKind::kStatic,
                     LockKind::kPessimistic);
         held.Close();
       },
       true, false},
      {"another hold, written",
       [](Connection& c) {
         // This Update commits, and PostgreSQL gives up all of a transaction's row locks at its
         // end. The earlier hold on li's row therefore goes with it, although that row belongs to
         // another table.
         RowSet held(c, "SELECT * FROM serv WHERE id = 2", {}, CursorKind::kStatic,
                     LockKind::kPessimistic);
         held.SetField("servername", base::Value("renamed"));
         held.Update();
       },
       false, true},
      {"a change",
       [](Connection& c) { c.Execute("UPDATE serv SET servername = 'renamed' WHERE id = 2"); },
       false, true},
      {"a transaction rolled back",
       [](Connection& c) {
         // The object goes out of scope without Commit, which rolls the transaction back: the row
         // is free again, but the new name never shows.
         Transaction transaction(c);
         c.Execute("UPDATE serv SET servername = 'renamed' WHERE id = 2");
       },
       false, false},
      {"a transaction committed",
       [](Connection& c) {
         Transaction transaction(c);
         c.Execute("UPDATE serv SET servername = 'renamed' WHERE id = 2");
         transaction.Commit();
       },
       false, true},
      {"close", [](Connection& c) { c.Close(); }, false, false},
  };
  ConnectionOptions late;
  late.late_lock_release = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.next);
    // Cases that commit leave the new name behind, and later ones expect not to see it.
    db_->Execute("UPDATE serv SET servername = 'ftp1' WHERE id = 2");
    // A new connection for each case, gone at the end of the round, so that a hold still standing,
    // as after a mere read, does not block the next round.
    Connection connection(Central(), late);
    RowSet held(connection, "SELECT * FROM online WHERE name1 = ?", {base::Value("li")},
                CursorKind::kStatic, LockKind::kPessimistic);
    held.Close();
    // The row set is closed, yet its row is still held: that is what the option changes. The end
    // of the test shows the opposite without it.
    EXPECT_TRUE(li_held());
    c.run(connection);
    EXPECT_EQ(li_held(), c.still_held);
    EXPECT_EQ(renamed(), c.renamed);
  }
  // Without the option, the row goes as the row set closes.
  Connection connection(Central());
  RowSet held(connection, "SELECT * FROM online WHERE name1 = ?", {base::Value("li")},
              CursorKind::kStatic, LockKind::kPessimistic);
  held.Close();
  EXPECT_FALSE(li_held());
}

TEST_F(StoresDb, RowsNoLongerHeldAreWrittenByTheirKey) {
  // Once a row set holds nothing (the first Update ended its hold; an optimistic one never held
  // anything), others may change its rows in between; the primary key still finds them, where
  // PostgreSQL's row identity would have moved. Twice, on two connections: the second time the
  // key is already known.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Connection mine(Central());
    Connection other(Central());
    RowSet rows(mine, "SELECT id, servencryptname FROM serv WHERE servername = ? ORDER BY id",
                {base::Value("ftp1")}, CursorKind::kStatic, LockKind::kPessimistic);
    ASSERT_EQ(rows.RowCount(), 2);
    // The round's number is part of the text, so the second round cannot pass on what the first
    // one stored.
    rows.SetField("servencryptname", base::Value("first" + std::to_string(round)));
    rows.Update();
    // The count of 1 also shows that id 3 was free: although `rows` had held both rows, its first
    // Update ended the hold, and this change is committed before `rows` comes to that row.
    EXPECT_EQ(other.Execute("UPDATE serv SET tempurl = ? WHERE id = 3",
                            {base::Value("moved" + std::to_string(round))}),
              1);
    rows.MoveNext();
    rows.SetField("servencryptname", base::Value("second" + std::to_string(round)));
    rows.Update();

    RowSet optimistic(mine, "SELECT id, servencryptpwd FROM serv WHERE id = 1", {},
                      CursorKind::kKeyset, LockKind::kOptimistic);
    // An optimistic row set holds nothing, so this change goes through between the reading of the
    // row and its Update.
    other.Execute("UPDATE serv SET tempurl = ? WHERE id = 1", {base::Value("moved")});
    optimistic.SetField("servencryptpwd", base::Value("optimistic" + std::to_string(round)));
    optimistic.Update();

    // Id 3 was changed by both connections, each in another column. This check and the next show
    // that neither change took back the other.
    EXPECT_EQ(Column("SELECT servencryptname AS v FROM serv ORDER BY id"),
              (std::vector<std::string>{"acct", "first" + std::to_string(round),
                                        "second" + std::to_string(round)}));
    EXPECT_EQ(Column("SELECT tempurl AS v FROM serv WHERE id = 3"),
              (std::vector<std::string>{"moved" + std::to_string(round)}));
    EXPECT_EQ(Column("SELECT servencryptpwd AS v FROM serv WHERE id = 1"),
              (std::vector<std::string>{"optimistic" + std::to_string(round)}));
  }
}

TEST_F(StoresDb, WhetherARowSetCanBeWrittenIsKnownOnceItIsOpen) {
  // In its text a SELECT from the view looks like one from a plain table, so the refusal has to
  // come from what the database tells about it.
  db_->Execute("CREATE VIEW serv_names AS SELECT id, servername FROM serv");
  struct Case {
    const char* sql;
    LockKind lock;
    bool can_update;
    // A part of the expected reason. The empty text is found in any string, so for rows that can
    // be written it is the check with empty() below that shows there is no reason.
    const char* why;
    // The column the refused write goes to. The count query has only n; a name it lacks could fail
    // as not found instead of not updatable.
    const char* column = "id";
  } cases[] = {
      {"SELECT * FROM serv WHERE id = 1", LockKind::kPessimistic, true, ""},
      {"SELECT * FROM online WHERE name1 = 'li'", LockKind::kPessimistic, true, ""},  // no key
      {"SELECT * FROM online WHERE name1 = 'li'", LockKind::kOptimistic, true, ""},
      {"SELECT * FROM serv WHERE id = 1", LockKind::kReadOnly, false, "it is read-only"},
      {"SELECT count(*) AS n FROM serv", LockKind::kPessimistic, false, "one table", "n"},
      {"SELECT * FROM serv_names WHERE id = 1", LockKind::kPessimistic, false, "serv_names"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    RowSet rows(*db_, c.sql, {}, CursorKind::kStatic, c.lock);
    EXPECT_EQ(rows.CanUpdate(), c.can_update);
    EXPECT_NE(rows.WhyNotUpdatable().find(c.why), std::string::npos) << rows.WhyNotUpdatable();
    EXPECT_EQ(rows.WhyNotUpdatable().empty(), c.can_update) << rows.WhyNotUpdatable();
    if (!c.can_update) {
      // Which of the two calls refuses is left open: either one ends the lambda with its error,
      // and only the number is compared.
      const Failure refused = FailureOf([&] {
        rows.SetField(c.column, base::Value(int32_t{7}));
        rows.Update();
      });
      EXPECT_EQ(refused.number, base::kNotUpdatable) << refused.description;
    }
  }
  // The fixture empties tables but drops nothing, so a view left here would make CREATE VIEW fail
  // in the next run.
  db_->Execute("DROP VIEW serv_names");
}

TEST_F(StoresDb, ARowWithoutKeyChangedSinceItWasReadIsNotOverwritten) {
  if (CurrentBackend() != Backend::kPg) {
    GTEST_SKIP() << "SQLite's rowid finds the row whatever became of it (one writer anyway)";
  }
  // The cursor tells the row's new version from the one it read.
  RowSet rows(*db_, "SELECT * FROM online WHERE name1 = ?", {base::Value("li")},
              CursorKind::kStatic, LockKind::kOptimistic);
  Connection other(Central());
  // Comes after the row was read and before it is written. The optimistic row set holds nothing,
  // so the change goes through at once.
  EXPECT_EQ(other.Execute("UPDATE online SET servid = 8 WHERE name1 = 'li'"), 1);
  rows.SetField("servid", base::Value(int32_t{9}));
  // With no key to name the row, Update reports that it cannot find it, and the 8 stays. A row
  // with a primary key would be written all the same, as RowsNoLongerHeldAreWrittenByTheirKey
  // shows.
  EXPECT_EQ(FailureOf([&] { rows.Update(); }).number, base::kRowNotLocated);
  EXPECT_EQ(Column("SELECT servid AS v FROM online WHERE name1 = 'li'"),
            (std::vector<std::string>{"8"}));
}

TEST_F(StoresDb, TextInANumericColumnComesBackAsText) {
  if (CurrentBackend() != Backend::kSqlite) GTEST_SKIP() << "PostgreSQL refuses such text";
  // SQLite keeps what it is given; its driver would read the text as Null.
  db_->Execute("UPDATE online SET servid = 'abc' WHERE name1 = 'li'");
  db_->Execute("UPDATE online SET servid = NULL WHERE name1 = '张三'");
  // Puts text and Null in one column of the same result. The row "li" comes first, since the UTF-8
  // bytes of the other name lie above those of ASCII letters.
  RowSet rows(*db_, "SELECT name1, servid FROM online ORDER BY name1", {}, CursorKind::kStatic,
              LockKind::kReadOnly);
  EXPECT_EQ(rows.Field("name1").ToText(), "li");
  EXPECT_EQ(rows.Field("servid").kind(), base::ValueKind::kText);
  EXPECT_EQ(rows.Field("servid").ToText(), "abc");
  rows.MoveNext();
  // A real Null must stay Null and not become an empty text, even right after a row whose value
  // was read as text.
  EXPECT_TRUE(rows.Field("servid").IsNull());
}

// SQLite also keeps a real number in a whole-number column, where its driver, asked for a whole
// number, reads 0.5 as 0 and 1e300 as 1. Each comes back as the number it is; what is no number at
// all, an infinity included, comes back as its text.
TEST_F(StoresDb, ANumberInAWholeNumberColumnComesBackAsTheNumberItIs) {
  if (CurrentBackend() != Backend::kSqlite) GTEST_SKIP() << "PostgreSQL refuses such values";
  // The edges of int32_t are covered from both sides: -2147483648 still fits, while 2147483648 is
  // one past the largest and comes back as a double. 9e999 is beyond the range of a double, so
  // SQLite stores an infinity, which comes back as text.
  const struct {
    const char* literal;  // as the SQL text gives it
    base::ValueKind kind;
    const char* text;  // ToText of what comes back
  } cases[] = {
      {"7", base::ValueKind::kInt32, "7"},
      {"-2147483648", base::ValueKind::kInt32, "-2147483648"},
      {"3.0", base::ValueKind::kInt32, "3"},  // SQLite keeps a whole real as a whole number
      {"2147483648", base::ValueKind::kDouble, "2147483648"},
      {"9223372036854775807", base::ValueKind::kDouble, "9.22337203685478E+18"},
      {"0.5", base::ValueKind::kDouble, "0.5"},
      {"1e300", base::ValueKind::kDouble, "1E+300"},
      {"1e19", base::ValueKind::kDouble, "1E+19"},
      {"9e999", base::ValueKind::kText, "Inf"},
      {"-9e999", base::ValueKind::kText, "-Inf"},
      {"'NaN'", base::ValueKind::kText, "NaN"},
      {"NULL", base::ValueKind::kNull, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.literal);
    // The literal is pasted in rather than bound, so that SQLite parses it and decides itself what
    // to store; a parameter would arrive with a type already chosen.
    db_->Execute(std::string("UPDATE online SET servid = ") + c.literal + " WHERE name1 = 'li'");
    RowSet rows(*db_, "SELECT servid FROM online WHERE name1 = 'li'", {}, CursorKind::kStatic,
                LockKind::kReadOnly);
    EXPECT_EQ(rows.Field("servid").kind(), c.kind);
    EXPECT_EQ(rows.Field("servid").ToText(), c.text);
  }
}

TEST_F(StoresDb, AFailedStatementWhileRowsAreHeldUndoesOnlyItself) {
  // From the caller's side every statement commits at once, also while a row set holds rows in
  // a transaction: a statement that fails there takes back nothing but itself.
  RowSet held(*db_, "SELECT * FROM serv WHERE id = 1", {}, CursorKind::kStatic,
              LockKind::kPessimistic);
  EXPECT_EQ(db_->Execute("UPDATE online SET servid = 7 WHERE name1 = ?", {base::Value("li")}), 1);
  // Id 2 exists, so the insert breaks the primary key. PostgreSQL by itself would then refuse
  // every further statement of the open transaction; the next Execute must nevertheless return 1.
  EXPECT_NE(
      FailureOf([&] { db_->Execute("INSERT INTO serv (id) VALUES (?)", {base::Value(2)}); }).number,
      0);
  EXPECT_EQ(db_->Execute("UPDATE online SET lasttime = ? WHERE name1 = ?",
                         {base::Value::DateTime(Serial(2026, 12, 21, 8)), base::Value("li")}),
            1);
  // This Update ends the hold. The changes to online, one from before the failure and one from
  // after it, must be there along with the row set's own.
  held.SetField("servencryptpwd", base::Value("after the failure"));
  held.Update();
  // Reads through another connection, for which work still sitting in an open transaction would
  // not show.
  Connection other(Central());
  RowSet seen(other, "SELECT servencryptpwd FROM serv WHERE id = 1", {}, CursorKind::kStatic,
              LockKind::kReadOnly);
  EXPECT_EQ(seen.Field("servencryptpwd").text_value(), "after the failure");
  RowSet online(other, "SELECT servid, lasttime FROM online WHERE name1 = ?", {base::Value("li")},
                CursorKind::kStatic, LockKind::kReadOnly);
  EXPECT_EQ(online.Field("servid").ToText(), "7");
  EXPECT_EQ(online.Field("lasttime").ToText(),
            base::Value::DateTime(Serial(2026, 12, 21, 8)).ToText());
}

// The server's own name for the session behind a connection: the same one means the same kept
// connection. SQLite has none; there only the effects are checked.
std::string SessionOf(Connection& connection) {
  if (CurrentBackend() != Backend::kPg) return "";
  RowSet rows(connection, "SELECT pg_backend_pid() AS v", {}, CursorKind::kStatic,
              LockKind::kReadOnly);
  return rows.Field("v").ToText();
}

TEST_F(StoresDb, WithoutStatementRollbackAFailedStatementUndoesItsWholeTransaction) {
  // psqlODBC can be told to; the SQLite driver cannot, and nothing changes there.
  const bool whole = CurrentBackend() == Backend::kPg;
  ConnectionOptions options;
  options.statement_rollback = false;
  Connection connection(Central(), options);
  // Reads through db_, not through the connection under test, and so sees only what was committed.
  // at(0) throws if the row is missing.
  auto name_of = [&](int id) {
    return Column("SELECT servername AS v FROM serv WHERE id = " + std::to_string(id)).at(0);
  };
  // Fails on the primary key, because a row with id 1 exists.
  const std::string duplicate_key = "UPDATE serv SET id = 1 WHERE id = 2";
  {
    Transaction transaction(connection);
    connection.Execute("UPDATE serv SET servername = 'renamed' WHERE id = 2");
    FailureOf([&] { connection.Execute(duplicate_key); });
    if (whole) {
      // The transaction is already lost, so an update that would succeed by itself is refused.
      // Commit fails as well, which is how the caller learns that the earlier rename was not
      // saved.
      EXPECT_EQ(FailureOf([&] {
                  connection.Execute("UPDATE serv SET servername = 'x' WHERE id = 3");
                }).number,
                base::kOperationFailed);
      EXPECT_EQ(FailureOf([&] { transaction.Commit(); }).number, base::kOperationFailed);
    } else {
      transaction.Commit();
    }
  }
  EXPECT_EQ(name_of(2), whole ? "ftp1" : "renamed");
  {
    // Two row sets share one transaction: the Update of the first cannot commit while the second
    // is still open. The failure that follows therefore takes back a change already reported as
    // saved.
    RowSet written(connection, "SELECT * FROM serv WHERE id = 3", {}, CursorKind::kStatic,
                   LockKind::kPessimistic);
    RowSet holding(connection, "SELECT * FROM online WHERE name1 = 'li'", {}, CursorKind::kStatic,
                   LockKind::kPessimistic);
    written.SetField("servername", base::Value("held"));
    written.Update();  // saved, in the transaction that `holding` keeps open
    FailureOf([&] { connection.Execute(duplicate_key); });
    if (whole) {
      // `holding` changed nothing itself, but its Close is where the shared transaction would be
      // committed, so the loss is reported there.
      EXPECT_EQ(FailureOf([&] { holding.Close(); }).number, base::kOperationFailed);
    } else {
      holding.Close();
    }
  }
  EXPECT_EQ(name_of(3), whole ? "ftp1" : "held");
  // The next transaction on the same connection goes as any other.
  {
    Transaction transaction(connection);
    connection.Execute("UPDATE serv SET servername = 'again' WHERE id = 3");
    transaction.Commit();
  }
  EXPECT_EQ(name_of(3), "again");
}

TEST_F(StoresDb, AKeptConnectionComesBackClean) {
  db_.reset();
  std::string session;
  {
    // Left with an open transaction of its own, and a row set holding its row.
    Connection first(Central());
    session = SessionOf(first);
    // Begun by hand, because a Transaction object would roll back by itself at the end of its
    // scope. Here closing the connection has to do it.
    first.BeginTransaction();
    EXPECT_EQ(first.Execute("UPDATE serv SET servencryptname = 'never committed' WHERE id = 2"), 1);
    RowSet held(first, "SELECT * FROM serv WHERE id = 1", {}, CursorKind::kStatic,
                LockKind::kPessimistic);
    // Set but not followed by Update, so this value must vanish with the row set.
    held.SetField("servencryptpwd", base::Value("never saved"));
    first.Close();
  }
  {
    // The same kept connection: what it runs commits at once.
    Connection second(Central());
    // Says something on PostgreSQL only: on SQLite both names are empty. Without the same session,
    // the checks below would not be about a connection that was used again.
    EXPECT_EQ(SessionOf(second), session);
    EXPECT_FALSE(second.in_transaction());
    EXPECT_EQ(second.Execute("UPDATE serv SET servencryptname = 'committed' WHERE id = 1"), 1);
  }
  Connection third(Central());
  Connection fourth(Central());  // not the kept one, which third has
  // On SQLite each session's name is empty, so it is compared with "-", from which it differs in
  // any case.
  EXPECT_NE(SessionOf(fourth), CurrentBackend() == Backend::kPg ? SessionOf(third) : "-");
  RowSet rows(fourth, "SELECT servencryptname, servencryptpwd FROM serv WHERE id <= 2 ORDER BY id",
              {}, CursorKind::kStatic, LockKind::kReadOnly);
  // Read by a connection that took no part in the work. Row 1 shows what `second` committed and
  // nothing of the unsaved password field; row 2, checked below, still has the fixture's name, so
  // the transaction left open was rolled back.
  EXPECT_EQ(rows.Field("servencryptname").text_value(), "committed");
  EXPECT_EQ(rows.Field("servencryptpwd").text_value(), "1111111111");
  rows.MoveNext();
  EXPECT_EQ(rows.Field("servencryptname").text_value(), "kavro1");
}

TEST_F(StoresDb, TransactionsTakeEffectTogetherOrNotAtAll) {
  auto names = [&] { return Column("SELECT servencryptname AS v FROM serv ORDER BY id"); };
  {
    Transaction transaction(*db_);
    db_->Execute("UPDATE serv SET servencryptname = 'a' WHERE id = 1");
    // A row set inside holds its row until the transaction ends, not until its own Update.
    RowSet rows(*db_, "SELECT * FROM serv WHERE id = 2", {}, CursorKind::kStatic,
                LockKind::kPessimistic);
    rows.SetField("servencryptname", base::Value("b"));
    rows.Update();
    // The Update above would have freed the row outside a transaction; inside one, another session
    // must still find it held.
    if (CurrentBackend() == Backend::kPg) {
      Connection other(Central());
      const Failure busy =
          FailureOf([&] { other.Execute("SELECT * FROM serv WHERE id = 2 FOR UPDATE NOWAIT"); });
      EXPECT_NE(busy.description.find("55P03"), std::string::npos) << busy.description;
    }
  }  // not committed: rolled back
  EXPECT_EQ(names(), (std::vector<std::string>{"acct", "kavro1", "kavro2"}));
  {
    Transaction transaction(*db_);
    db_->Execute("UPDATE serv SET servencryptname = 'a' WHERE id = 1");
    RowSet rows(*db_, "SELECT * FROM serv WHERE id = 2", {}, CursorKind::kStatic,
                LockKind::kPessimistic);
    rows.SetField("servencryptname", base::Value("b"));
    rows.Update();
    transaction.Commit();
    // The hold ended with the transaction: a later write names the row by its key.
    rows.SetField("servencryptname", base::Value("c"));
    // Written after the Commit, so this change stands by itself: the end of the Transaction object
    // just below must not roll it back, and id 2 ends with "c" and not "b".
    rows.Update();
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "c", "kavro2"}));

  RowSet holding(*db_, "SELECT * FROM serv WHERE id = 3", {}, CursorKind::kStatic,
                 LockKind::kPessimistic);
  // On PostgreSQL the row set keeps a transaction of its own open for its hold, and the caller
  // cannot begin another one on the same connection.
  if (CurrentBackend() == Backend::kPg) {  // SQLite holds no rows
    EXPECT_EQ(FailureOf([&] { Transaction transaction(*db_); }).number, base::kOperationFailed);
  }
  // The caller began no transaction here. The one that may be open for the row set's hold is not
  // the caller's to commit.
  EXPECT_EQ(FailureOf([&] { db_->CommitTransaction(); }).number, base::kOperationFailed);
}

TEST_F(StoresDb, AConnectionLostInTheMiddleOfWorkIsNotRetried) {
  if (CurrentBackend() != Backend::kPg) GTEST_SKIP() << "a server exists only for PostgreSQL";
  Connection killer(Central());
  std::string lost_session;
  {
    Connection working(Central());
    lost_session = SessionOf(working);
    // The session is ended from the server's side, while `working` still takes itself to be
    // connected.
    killer.Execute("SELECT pg_terminate_backend(" + lost_session + ")");
    // `working` has already run a statement, which sets it apart from a kept connection at its
    // first one. The loss must reach the caller; had the insert been run again on a fresh link,
    // errdata would hold a row below.
    const Failure lost = FailureOf(
        [&] { working.Execute("INSERT INTO errdata (neirong) VALUES ('after the loss')"); });
    EXPECT_NE(lost.number, 0);
    EXPECT_EQ(lost.description.find(Password()), std::string::npos) << lost.description;
  }
  EXPECT_EQ(Column("SELECT neirong AS v FROM errdata"), std::vector<std::string>{});
  // The lost connection was not kept: the next one is another session, and works.
  Connection next(Central());
  EXPECT_NE(SessionOf(next), lost_session);
}

TEST_F(StoresDb, AKeptConnectionWhoseSessionEndedIsReplacedOnce) {
  if (CurrentBackend() != Backend::kPg) GTEST_SKIP() << "a server exists only for PostgreSQL";
  db_.reset();
  std::string kept;
  {
    Connection first(Central());
    kept = SessionOf(first);
  }
  Connection killer(Central());  // not the kept one, which is idle in the pool
  killer.Execute("SELECT pg_terminate_backend(" + kept + ")");
  // pg_terminate_backend only sends the signal and does not wait for the session to end.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The first statement on the kept connection finds it gone and runs again on a fresh one.
  Connection again(Central());
  // One changed row instead of an error shows that the statement did run, and the different
  // session below shows that it ran on a fresh link.
  EXPECT_EQ(again.Execute("UPDATE serv SET servencryptname = 'once' WHERE id = 1"), 1);
  EXPECT_NE(SessionOf(again), kept);
}

// RSS of the process in bytes.
long ResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The figure is in kB, hence the factor. substr(6) cuts off the six characters of "VmRSS:",
    // and stol skips the blanks and stops at the unit: "VmRSS:  2048 kB" gives 2048 * 1024 =
    // 2097152.
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6)) * 1024;
  }
  return 0;
}

TEST_F(StoresDb, OpeningAndClosingAgainAndAgainKeepsMemoryFlat) {
  // The programs open and close a connection per procedure, for ever: nothing may grow with it.
  const std::string path = dir_.path() + "/servers.asp";
  testsupport::CreateCatalogue(path);
  const std::string catalogue = "Data Source=" + path + ";Provider=Microsoft.Jet.OLEDB.4.0;";
  auto cycles = [&](int n) {
    for (int i = 0; i < n; ++i) {
      // Each round uses both ways in, the central database with a row held and the catalogue file
      // with a plain read. Both connections and row sets are gone at its end.
      Connection central(Central());
      RowSet rows(central, "SELECT * FROM serv WHERE id = ?", {base::Value(1)}, CursorKind::kStatic,
                  LockKind::kPessimistic);
      rows.Close();
      Connection local(catalogue);
      RowSet sqlip(local, "SELECT * FROM sqlip", {}, CursorKind::kKeyset, LockKind::kReadOnly);
    }
  };
  cycles(500);  // what the first uses allocate for good
  const long before = ResidentBytes();
  cycles(10000);
  const long grown = ResidentBytes() - before;
  // 2 MiB over 10000 rounds allows about 209 bytes a round. Something of 300 bytes left behind
  // each time would add up to 3000000 bytes and fail, while the allocator's small movements pass.
  EXPECT_LT(grown, 2 * 1024 * 1024) << "grew by " << grown << " bytes";
}

TEST_F(StoresDb, ExecuteReturnsTheRowsChanged) {
  EXPECT_EQ(db_->Execute("UPDATE serv SET times = ? WHERE servername = ?",
                         {base::Value::DateTime(Serial(2026, 1, 1)), base::Value("ftp1")}),
            2);
  // A statement that matches no row is no failure: it returns 0.
  EXPECT_EQ(db_->Execute("UPDATE serv SET times = NULL WHERE servername = 'nobody'"), 0);
  EXPECT_EQ(db_->Execute("DELETE FROM online WHERE name1 = ?", {base::Value("li")}), 1);
}

TEST_F(StoresDb, CurrentTimestampIsTheLocalClock) {
  // The timestamp is a piece of SQL text and becomes part of the statement; only the address and
  // the name are parameters.
  db_->Execute(
      "INSERT INTO log (dotime, ip, username) VALUES (" + db_->CurrentTimestampSql() + ", ?, ?)",
      {base::Value("127.0.0.1"), base::Value("")});
  db_->Execute(
      "INSERT INTO log (dotime, ip, username) VALUES (" + db_->CurrentTimestampSql() + ", ?, ?)",
      {base::Value("127.0.0.1"), base::Value("张三")});
  // The inserts give no id, so the database numbers the rows, and descending order puts the later
  // insert first.
  RowSet rows(*db_, "SELECT * FROM log ORDER BY id DESC", {}, CursorKind::kKeyset,
              LockKind::kReadOnly);
  ASSERT_EQ(rows.RowCount(), 2);
  EXPECT_EQ(rows.Field("username").text_value(), "张三");
  const base::Value latest_id = rows.Field("id");
  const base::Value dotime = rows.Field("dotime");
  ASSERT_EQ(dotime.kind(), base::ValueKind::kDateTime);
  // Within a minute of the local clock: UTC would be eight hours off in this zone.
  EXPECT_NEAR(dotime.double_value(), testsupport::LocalSerialNow(), 60.0 / 86400);
  rows.MoveNext();
  // The row that was inserted first must have the smaller id, which is what makes ordering by id
  // an order in time.
  EXPECT_TRUE(base::Greater(latest_id, rows.Field("id")));
  EXPECT_EQ(rows.Field("username").text_value(), "");
}

TEST_F(StoresDb, FailuresCarryNumberAndNoSecret) {
  const Failure missing_table = FailureOf([&] {
    RowSet rows(*db_, "SELECT * FROM nosuchtable WHERE a = ?", {base::Value("b")},
                CursorKind::kStatic, LockKind::kPessimistic);
  });
  EXPECT_NE(missing_table.number, 0);
  EXPECT_NE(missing_table.description.find("nosuchtable"), std::string::npos)
      << missing_table.description;
  const Failure bad_statement = FailureOf([&] { db_->Execute("UPDATE nosuchtable SET a = 1"); });
  EXPECT_NE(bad_statement.number, 0);

  RowSet rows(*db_, "SELECT * FROM serv WHERE id = 1", {}, CursorKind::kStatic,
              LockKind::kPessimistic);
  // An unknown column has its own number, both when it is read and when it is set, and it is
  // reported while the row set still has a current row.
  const Failure missing_column = FailureOf([&] { rows.Field("nosuchcolumn"); });
  EXPECT_EQ(missing_column.number, base::kItemNotFound);
  EXPECT_EQ(FailureOf([&] { rows.SetField("nosuchcolumn", base::Value(1.0)); }).number,
            base::kItemNotFound);
  // The result has one row, so this step leaves none current. Reading, setting, updating and
  // stepping on must each fail with kNoCurrentRow.
  rows.MoveNext();
  ASSERT_TRUE(rows.Eof());
  const Failure no_row = FailureOf([&] { rows.Field("servername"); });
  EXPECT_EQ(no_row.number, base::kNoCurrentRow);
  EXPECT_EQ(FailureOf([&] { rows.SetField("servername", base::Value("x")); }).number,
            base::kNoCurrentRow);
  EXPECT_EQ(FailureOf([&] { rows.Update(); }).number, base::kNoCurrentRow);
  EXPECT_EQ(FailureOf([&] { rows.MoveNext(); }).number, base::kNoCurrentRow);
  // After Close even Eof is refused, and with another number: a closed row set is not the same as
  // one that has come to its end.
  rows.Close();
  EXPECT_EQ(FailureOf([&] { rows.Eof(); }).number, base::kOperationFailed);

  RowSet read_only(*db_, "SELECT * FROM serv WHERE id = 1", {}, CursorKind::kStatic,
                   LockKind::kReadOnly);
  EXPECT_NE(FailureOf([&] { read_only.SetField("servername", base::Value("x")); }).number, 0);

  // A description may name the table or column at fault, but neither the password nor the pwd=
  // part of the connection string may appear in it.
  for (const Failure& f : {missing_table, bad_statement, missing_column, no_row}) {
    EXPECT_EQ(f.description.find(Password()), std::string::npos) << f.description;
    EXPECT_EQ(f.description.find("pwd="), std::string::npos) << f.description;
  }
}

TEST_F(StoresDb, TheCatalogueFileOpensAndIsNeverCreated) {
  const std::string path = dir_.path() + "/servers.asp";
  const std::string jet = "Data Source=" + path + ";Provider=Microsoft.Jet.OLEDB.4.0;";
  // SQLite by default creates a database file that is missing when it is opened. Here the opening
  // has to fail instead, and the next check makes sure that no file was left behind.
  const Failure missing = FailureOf([&] { Connection c(jet); });
  EXPECT_EQ(missing.number, base::kFileNotFound);
  EXPECT_FALSE(testsupport::FileExists(path));
  testsupport::WriteFile(path, "Standard Jet DB, or anything else that is not SQLite\n");
  EXPECT_NE(FailureOf([&] { Connection c(jet); }).number, 0);

  testsupport::CreateCatalogue(path);
  {
    // Filled through the plain SQLite connection string and read below through the Jet one: both
    // lead to the same file.
    Connection setup(testsupport::SqliteConnectionString(path));
    setup.Execute("INSERT INTO sqlip (sqlip, sqlpwd) VALUES (?, ?)",
                  {base::Value("/run/pg"), base::Value(kMadeUpPassword)});
    setup.Execute(
        "INSERT INTO serv_u (servname, servdizhi, shudu, ip, homedir, timeout, timenum, "
        "maxnrusers, SessionTimeOut) VALUES ('ftp1', '/srv/ftp1', 50, 2, '/home/films', 600, 1, "
        "10, NULL)");
  }
  Connection catalogue(jet);
  EXPECT_EQ(catalogue.dbms_name(), "SQLite");
  RowSet sqlip(catalogue, "SELECT * FROM sqlip", {}, CursorKind::kKeyset, LockKind::kReadOnly);
  EXPECT_EQ(sqlip.Field("sqlpwd").text_value(), kMadeUpPassword);
  RowSet serv_u(catalogue, "SELECT * FROM serv_u where servname=?", {base::Value("ftp1")},
                CursorKind::kStatic, LockKind::kPessimistic);
  ASSERT_EQ(serv_u.RowCount(), 1);
  // 50 * 1024 = 51200 is more than the 32767 an int16_t holds, so the product must not be kept in
  // the kind of the second factor.
  EXPECT_EQ(base::Multiply(serv_u.Field("shudu"), base::Value(int16_t{1024})).ToText(), "51200");
  // The table's column is written SessionTimeOut; reading it in small letters must find it all the
  // same.
  EXPECT_TRUE(serv_u.Field("sessiontimeout").IsNull());
}

TEST_F(StoresDb, AReplacedCatalogueIsReadAtTheNextOpening) {
  // The operator puts a new servers.asp in place between two passes, or edits it; a kept
  // connection must not keep serving the old file.
  const std::string path = dir_.path() + "/servers.asp";
  const std::string jet = "Data Source=" + path + ";Provider=Microsoft.Jet.OLEDB.4.0;";
  // The connection closes as the lambda returns, so the new file is complete before it is renamed
  // into place.
  auto make = [&](const std::string& file, const char* address) {
    testsupport::CreateCatalogue(file);
    Connection setup(testsupport::SqliteConnectionString(file));
    setup.Execute("INSERT INTO sqlip (sqlip, sqlpwd) VALUES (?, 'x')", {base::Value(address)});
  };
  make(path, "old-address");
  // Opens and closes a connection at each call, so from the second call on there may be a kept one
  // that still has the earlier file open.
  auto read = [&] {
    Connection catalogue(jet);
    RowSet rows(catalogue, "SELECT * FROM sqlip", {}, CursorKind::kKeyset, LockKind::kReadOnly);
    return rows.Field("sqlip").ToText();
  };
  EXPECT_EQ(read(), "old-address");
  make(path + ".new", "new-address");
  // Puts another file under the same path. A link that still had the old file open would go on
  // reading the old address.
  std::filesystem::rename(path + ".new", path);
  EXPECT_EQ(read(), "new-address");
  {
    // This time the path still leads to the same file and only its content changes, so noticing a
    // new file would not be enough.
    Connection edit(testsupport::SqliteConnectionString(path));  // edited where it stands
    edit.Execute("UPDATE sqlip SET sqlip = 'edited-address'");
  }
  EXPECT_EQ(read(), "edited-address");
}

TEST_F(StoresDb, AKeptCatalogueStatementFollowsItsParametersAndTheTables) {
  // The catalogue's lookups are prepared once and run again: with other values, after the
  // operator changed the table where the file stands, and after the statement failed.
  const std::string path = dir_.path() + "/servers.asp";
  const std::string jet = "Data Source=" + path + ";Provider=Microsoft.Jet.OLEDB.4.0;";
  testsupport::CreateCatalogue(path);
  {
    Connection setup(testsupport::SqliteConnectionString(path));
    for (const char* name : {"ftp1", "ftp2"}) {
      setup.Execute(
          "INSERT INTO serv_u (servname, servdizhi, shudu, ip, homedir, timeout, timenum, "
          "maxnrusers) VALUES (?, ?, 50, 2, '/home/films', 600, 1, 10)",
          {base::Value(name), base::Value(std::string("/srv/") + name)});
    }
  }
  // The statement's text is the same at each call and only the bound name differs, so a prepared
  // statement can be used again.
  auto read = [&](const char* name, const char* column) {
    Connection catalogue(jet);
    RowSet rows(catalogue, "SELECT * FROM serv_u WHERE servname = ?", {base::Value(name)},
                CursorKind::kKeyset, LockKind::kReadOnly);
    return rows.Eof() ? std::string("no row") : rows.Field(column).ToText();
  };
  EXPECT_EQ(read("ftp1", "servdizhi"), "/srv/ftp1");
  EXPECT_EQ(read("ftp2", "servdizhi"), "/srv/ftp2");
  // Asked after two names that were found: running the statement again must not bring back a row
  // of an earlier call.
  EXPECT_EQ(read("ftp3", "servdizhi"), "no row");
  {
    Connection edit(testsupport::SqliteConnectionString(path));
    edit.Execute("ALTER TABLE serv_u ADD COLUMN note varchar(20) DEFAULT 'added'");
  }
  // SELECT * was prepared before this column existed, and its result must show it now. The default
  // fills it in for rows that were there already.
  EXPECT_EQ(read("ftp2", "note"), "added");
  {
    Connection edit(testsupport::SqliteConnectionString(path));
    edit.Execute("ALTER TABLE serv_u DROP COLUMN note");
  }
  // The column is gone again, so Field must not find it in a remembered list of columns, while the
  // other columns still read as before.
  EXPECT_EQ(FailureOf([&] { read("ftp2", "note"); }).number, base::kItemNotFound);
  EXPECT_EQ(read("ftp2", "servdizhi"), "/srv/ftp2");

  Connection catalogue(jet);
  const std::string later = "SELECT * FROM later WHERE id = ?";
  // The table does not exist yet, so the statement fails at first. The same text on the same
  // connection has to work once the table is there.
  EXPECT_NE(FailureOf([&] {
              RowSet(catalogue, later, {1}, CursorKind::kKeyset, LockKind::kReadOnly);
            }).number,
            0);
  catalogue.Execute("CREATE TABLE later (id integer)");
  catalogue.Execute("INSERT INTO later (id) VALUES (1)");
  EXPECT_EQ(RowSet(catalogue, later, {1}, CursorKind::kKeyset, LockKind::kReadOnly).RowCount(), 1);
}

// A connection that keeps its statements prepared on the server (one whose failed statement
// undoes its whole transaction): a kept statement runs again with other values, after its table
// changed, and after it failed.
TEST_F(StoresDb, AStatementKeptOnTheServerFollowsItsParametersAndItsTable) {
  if (CurrentBackend() != Backend::kPg) GTEST_SKIP() << "a server exists only for PostgreSQL";
  // SetUp does not know this table, so one left by a run that broke off has to be dropped here
  // before it is created.
  db_->Execute("DROP TABLE IF EXISTS kept_statement");
  db_->Execute("CREATE TABLE kept_statement (id integer PRIMARY KEY, a integer)");
  db_->Execute("INSERT INTO kept_statement (id, a) VALUES (1, 10), (2, 20)");
  ConnectionOptions options;
  options.statement_rollback = false;
  auto read = [&](int id) {
    Connection connection(Central(), options);  // the same kept link every time
    RowSet rows(connection, "SELECT a FROM kept_statement WHERE id = ?", {id},
                CursorKind::kForwardOnly, LockKind::kReadOnly);
    return rows.Eof() ? std::string("no row") : rows.Field("a").ToText();
  };
  EXPECT_EQ(read(1), "10");
  EXPECT_EQ(read(2), "20");
  EXPECT_EQ(read(3), "no row");
  {
    Connection connection(Central(), options);
    // PostgreSQL lists only the prepared statements of the asking session, so this has to run on
    // the kept link itself. The pattern leaves out the counting query, whose text begins
    // differently. Three reads with three values must have left one statement.
    RowSet plans(connection,
                 "SELECT count(*) AS v FROM pg_prepared_statements WHERE statement LIKE "
                 "'SELECT a FROM kept_statement %'",
                 {}, CursorKind::kStatic, LockKind::kReadOnly);
    EXPECT_EQ(plans.Field("v").ToText(), "1") << "prepared on the server once";
  }
  {
    // Statements run once each are let go again, on the server too, beyond those kept.
    Connection connection(Central(), options);
    // Forty different texts, from a + 0 to a + 39, and so forty different statements.
    for (int i = 0; i < 40; ++i) {
      RowSet(connection, "SELECT a + " + std::to_string(i) + " AS v FROM kept_statement", {},
             CursorKind::kForwardOnly, LockKind::kReadOnly);
    }
    RowSet plans(connection, "SELECT count(*) AS v FROM pg_prepared_statements", {},
                 CursorKind::kStatic, LockKind::kReadOnly);
    EXPECT_LE(plans.Field("v").AsNumber(), 17);
  }
  db_->Execute("ALTER TABLE kept_statement ADD COLUMN b integer");
  EXPECT_EQ(read(2), "20");
  db_->Execute("ALTER TABLE kept_statement ALTER COLUMN a TYPE text USING 'was ' || a");
  // PostgreSQL refuses to run a prepared statement whose result has changed its type, as here from
  // integer to text. Outside a transaction the caller must not notice: the statement is prepared
  // anew and gives the new text.
  EXPECT_EQ(read(2), "was 20");
  // Inside a transaction the refusal undoes it, so that the statement fails once; then it runs.
  db_->Execute("ALTER TABLE kept_statement ALTER COLUMN a TYPE integer USING 21");
  {
    Connection connection(Central(), options);
    Transaction transaction(connection);
    EXPECT_NE(FailureOf([&] {
                RowSet(connection, "SELECT a FROM kept_statement WHERE id = ?", {2},
                       CursorKind::kForwardOnly, LockKind::kReadOnly);
              }).number,
              0);
  }
  // The failure inside the transaction must not stick to the statement. 21 is what the last change
  // of type gave every row.
  EXPECT_EQ(read(2), "21");
  // A row set that holds its rows begins its transaction again: a column added under its kept
  // statement changes nothing it can do.
  auto add_one = [&] {
    Connection connection(Central(), options);
    RowSet rows(connection, "SELECT * FROM kept_statement WHERE id = ?", {2}, CursorKind::kStatic,
                LockKind::kPessimistic);
    // Reads the field and writes it back one higher, so a call that failed, or changed nothing,
    // shows in the final sum.
    rows.SetField("a", rows.Field("a").AsNumber() + 1);
    rows.Update();
  };
  // Starting at 21, these two calls give 22 and 23. The third, after the column was added, gives
  // 24, the value read below.
  add_one();
  add_one();
  db_->Execute("ALTER TABLE kept_statement ADD COLUMN c integer");
  add_one();
  EXPECT_EQ(read(2), "24");
  db_->Execute("DROP TABLE kept_statement");
  // With the table gone the kept statement has to fail, rather than give rows it once read.
  EXPECT_NE(FailureOf([&] { read(1); }).number, 0);
  db_->Execute("CREATE TABLE kept_statement (id integer PRIMARY KEY, a integer)");
  db_->Execute("INSERT INTO kept_statement (id, a) VALUES (1, 11)");
  // The table has its old name but is a new one to the server. The value 11, unlike any the old
  // table held, shows that the statement now reads the new one.
  EXPECT_EQ(read(1), "11");
  db_->Execute("DROP TABLE kept_statement");
}

TEST_F(StoresDb, UnreachableServerAndRefusedLogin) {
  if (CurrentBackend() != Backend::kPg) GTEST_SKIP() << "a server exists only for PostgreSQL";
  const std::string nowhere = testsupport::ProcessDir() + "/no-such-socket-folder";
  // The folder does not exist, so no server can answer there. The password stands in the
  // connection string, and a message that quoted the string would give it away.
  const Failure unreachable = FailureOf([&] {
    Connection c("driver={SQL Server};server=" + nowhere + ";uid=sa;pwd=" + kMadeUpPassword +
                 ";database=zumeo;");
  });
  EXPECT_NE(unreachable.number, 0);
  EXPECT_EQ(unreachable.description.find(kMadeUpPassword), std::string::npos)
      << unreachable.description;

  const Failure refused = FailureOf([&] {
    Connection c("driver={SQL Server};server=" + testsupport::PgSocketDir() +
                 ";uid=sa;pwd=" + kMadeUpPassword + ";database=zumeo;");
  });
  EXPECT_NE(refused.number, 0);
  // The server's reason has to reach the caller, so the word "password" is wanted in the message,
  // while the password's value and the pwd= part are not.
  EXPECT_NE(refused.description.find("password"), std::string::npos) << refused.description;
  EXPECT_EQ(refused.description.find(kMadeUpPassword), std::string::npos) << refused.description;
  EXPECT_EQ(refused.description.find("pwd="), std::string::npos) << refused.description;
}

}  // namespace
}  // namespace stores
