/*
 * Sets up the state a test process shares: the chosen backend, its own folder and the ODBC driver
 * list. InitTestProcess must run first, since the connection strings name drivers by the entries
 * it writes, and the central folder lies under the folder it prepares. The database helpers then
 * empty and refill either backend from the schema files, and ZoneScope changes the time zone for
 * the length of a scope.
 */
#include "tests/support/test_env.h"

#include <filesystem>
#include <regex>
#include <stdexcept>

#include "base/datetime.h"
#include "stores/connection.h"
#include "stores/row_set.h"
#include "tests/support/process.h"
#include "tests/support/sql_file.h"
#include "tests/support/test_env_system.h"

namespace testsupport {

namespace fs = std::filesystem;

namespace {

Backend g_backend = Backend::kSqlite;
std::string g_process_dir;
std::string g_odbc_dir;

// A missing file and an empty first line both end in the message that says how to start the
// server.
std::string FirstLine(const std::string& path) {
  const std::string text = FileExists(path) ? ReadFile(path) : std::string();
  std::string line = text.substr(0, text.find('\n'));
  if (line.empty()) {
    throw std::runtime_error("the private PostgreSQL is not running (no " + path +
                             "); start it with scripts/pg start " KAVRO_PG_DIR);
  }
  return line;
}

bool IsCatalogueStatement(const std::string& statement) {
  // Whole words in any case: "SQLIP" matches, "sqlip2" and "serv_u_old" do not, as digits and
  // underscores belong to a word. A statement that merely mentions one of the tables matches too.
  static const std::regex kCatalogue(R"(\b(sqlip|realserv|serv_u)\b)", std::regex::icase);
  return std::regex_search(statement, kCatalogue);
}

// Empties a SQLite file in place. Deleting and recreating it would leave a pooled connection of
// this process serving the deleted file.
void DropSqliteTables(stores::Connection& connection) {
  // Names are collected first and the inner block ends the query, because SQLite refuses to drop a
  // table while a read is still open. Its own sqlite_ tables cannot be dropped and are left out.
  std::vector<std::string> tables;
  {
    stores::RowSet rows(connection,
                        "SELECT name FROM sqlite_master WHERE type = 'table' AND "
                        "name NOT LIKE 'sqlite_%'",
                        {}, stores::CursorKind::kStatic, stores::LockKind::kReadOnly);
    for (; !rows.Eof(); rows.MoveNext()) tables.push_back(rows.Field("name").AsText());
  }
  for (const std::string& table : tables) connection.Execute("DROP TABLE \"" + table + "\"");
}

}  // namespace

Backend CurrentBackend() { return g_backend; }

const char* BackendName(Backend backend) { return backend == Backend::kPg ? "pg" : "sqlite"; }

// Takes the backend options out of argv so that later parsers do not meet them; the last one given
// wins. With {"t", "--backend=pg", "--gtest_filter=A"} the filter moves to index 1, argc becomes 2
// and argv[2] null.
void InitTestProcess(int* argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--backend=pg") {
      g_backend = Backend::kPg;
    } else if (arg == "--backend=sqlite") {
      g_backend = Backend::kSqlite;
    } else {
      argv[kept++] = argv[i];
    }
  }
  *argc = kept;
  argv[kept] = nullptr;

  // Fills in both folder names, which the two writes below need.
  PrepareTestProcess(&g_process_dir, &g_odbc_dir);
  WriteOdbcInst(g_odbc_dir, g_backend);
  WriteFile(g_odbc_dir + "/odbc.ini", "");
}

const std::string& ProcessDir() { return g_process_dir; }
const std::string& OdbcSysIniDir() { return g_odbc_dir; }

// The entry named "SQL Server" points at the PostgreSQL or the SQLite driver, so one form of
// central connection string serves both backends. The SQLite driver is needed in either case, for
// its own entry.
void WriteOdbcInst(const std::string& dir, Backend backend) {
  const std::string sqlite = FindDriver("libsqlite3odbc.so");
  const std::string central = backend == Backend::kPg ? FindDriver("psqlodbcw.so") : sqlite;
  WriteFile(dir + "/odbcinst.ini",
            "[ODBC]\nPooling=No\n\n"
            "[SQL Server]\nDriver=" +
                central +
                "\nCPTimeout=60\n\n"
                "[SQLite3]\nDriver=" +
                sqlite + "\nCPTimeout=60\n" + SystemDrivers());
}

std::string PgSocketDir() { return FirstLine(std::string(KAVRO_PG_DIR) + "/socket"); }
std::string PgPassword() { return FirstLine(std::string(KAVRO_PG_DIR) + "/password"); }

std::string CentralAddress(Backend backend) {
  return backend == Backend::kPg ? PgSocketDir() : "localhost";
}

std::string CentralPassword(Backend backend) {
  return backend == Backend::kPg ? PgPassword() : "not-used-by-sqlite";
}

// For SQLite the database name is a file name relative to the current folder, so it reaches the
// file in CentralFolder() only from a process running there.
std::string CentralConnectionString(Backend backend) {
  return "driver={SQL Server};server=" + CentralAddress(backend) +
         ";uid=sa;pwd=" + CentralPassword(backend) + ";database=zumeo;";
}

std::string SqliteConnectionString(const std::string& path) {
  return "Driver={SQLite3};Database=" + DriverPath(path) + ";";
}

const std::string& CentralFolder() {
  // Created and reset at the first call only; later calls return the same folder with whatever the
  // tests have stored since.
  static const std::string folder = [] {
    std::string path = SqliteCentralFolder(ProcessDir());
    fs::create_directories(PathOf(path));
    ResetCentralDatabase(CurrentBackend(), path);
    return path;
  }();
  return folder;
}

// `folder` matters only for SQLite; PostgreSQL is reached through its socket. Dropping the schema
// removes everything in it, so public must exist again before the file's statements run.
void ResetCentralDatabase(Backend backend, const std::string& folder) {
  if (backend == Backend::kPg) {
    stores::Connection connection(CentralConnectionString(backend));
    connection.Execute("DROP SCHEMA public CASCADE");
    connection.Execute("CREATE SCHEMA public");
    RunSqlFile(connection, SourceDir() + "/db/postgres.sql");
    connection.Close();
    return;
  }
  stores::Connection connection(SqliteConnectionString(folder + "/zumeo"));
  DropSqliteTables(connection);
  RunSqlFile(connection, SourceDir() + "/db/sqlite.sql");
  connection.Close();
}

void CreateCatalogue(const std::string& path) {
  // Something that is not a database file is made anew; a database file is emptied in place.
  if (FileExists(path) && ReadFile(path).rfind(std::string("SQLite format 3\0", 16), 0) != 0) {
    fs::remove(path);
  }
  stores::Connection connection(SqliteConnectionString(path));
  DropSqliteTables(connection);
  RunSqlFile(connection, SourceDir() + "/db/sqlite.sql", IsCatalogueStatement);
  connection.Close();
}

double LocalSerialNow() {
  // One reading of the clock supplies all six parts, so they cannot straddle a change of minute or
  // day.
  const LocalTime now = LocalTimeNow();
  return base::SerialFromParts({now.year, now.month, now.day, now.hour, now.minute, now.second});
}

std::string SourceDir() { return KAVRO_SOURCE_DIR; }
std::string BinaryDir() { return KAVRO_BINARY_DIR; }

// Asking for the current zone works even where zones cannot change. The throw comes before
// SetZone, so a failed scope leaves the zone as it was.
ZoneScope::ZoneScope(const std::string& zone) : old_(CurrentZone()) {
  if (zone == old_) return;
  if (!ZonesCanChange()) {
    throw std::runtime_error("the zone " + zone +
                             " cannot be set in this process (ZoneScope::CanSet)");
  }
  SetZone(zone);
}

ZoneScope::~ZoneScope() {
  // Nested scopes must end in reverse order, each restoring the zone it found.
  if (CurrentZone() != old_) SetZone(old_);
}

// The constructor's own condition, for a test to ask before it would throw.
bool ZoneScope::CanSet(const std::string& zone) {
  return ZonesCanChange() || zone == CurrentZone();
}

}  // namespace testsupport
