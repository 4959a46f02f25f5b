// The environment of a test process: which database backend it runs against, its private ODBC
// configuration, the private PostgreSQL server and fresh central databases.
//
// Tests linked with kavro_test_main (see cmake/testing.cmake) get, before any test runs: TZ set to
// the site's zone (Asia/Shanghai), a private folder, and ODBCSYSINI pointing at an odbcinst.ini
// written there that registers "SQL Server" for the backend's driver (psqlODBC or the SQLite
// driver) and "SQLite3" for the SQLite driver, with unixODBC's pool off (the record-store layer
// keeps connections itself). Under Wine, where the zone and the driver manager's environment are
// fixed when the process starts, tests/support/wine_run.sh sets both and makes the folder
// (test_env_system.h), and the odbcinst.ini also registers the name the Windows build opens its
// catalogue with, "Microsoft Access Driver (*.mdb)", for the SQLite driver. InitTestProcess runs
// on the main thread before any other; the rest may be called from any thread once it has.
#ifndef KAVRO_TESTS_SUPPORT_TEST_ENV_H_
#define KAVRO_TESTS_SUPPORT_TEST_ENV_H_

#include <string>

namespace testsupport {

enum class Backend { kSqlite, kPg };

// The backend this process runs against (--backend=pg|sqlite; sqlite when not given).
Backend CurrentBackend();
const char* BackendName(Backend backend);

// Called by the test main: parses and removes --backend=, sets TZ and ODBCSYSINI.
void InitTestProcess(int* argc, char** argv);

// A folder private to this test process (removed at exit), and the odbcinst.ini folder in it.
const std::string& ProcessDir();
const std::string& OdbcSysIniDir();

// Writes odbcinst.ini into `dir`, registering "SQL Server" for `backend`'s driver.
void WriteOdbcInst(const std::string& dir, Backend backend);

// The private PostgreSQL server started by scripts/pg (fails the test when it is not running).
std::string PgSocketDir();
std::string PgPassword();  // the made-up password of role sa

// The catalogue's `sqlip` / `sqlpwd` that reach the central database of `backend`: for pg the
// socket folder and the password; for sqlite anything (the driver ignores them).
std::string CentralAddress(Backend backend);
std::string CentralPassword(Backend backend);

// The central connection string of the rotation program for `backend`, exactly as the program
// builds it. With sqlite it opens the file "zumeo" in the current folder.
std::string CentralConnectionString(Backend backend);

// Empties the central database of `backend` and creates the tables from db/<dialect>.sql: for pg
// the database zumeo of the private server, for sqlite the file `folder`/zumeo.
void ResetCentralDatabase(Backend backend, const std::string& folder);

// Creates the catalogue file `path` (servers.asp) with the catalogue tables, empty.
void CreateCatalogue(const std::string& path);

// An ODBC string that opens `path` as a SQLite file directly (fixtures, checks).
std::string SqliteConnectionString(const std::string& path);

// The folder of this process in which the SQLite central database lives: the central string
// names the file "zumeo" without a folder, so the tests that use it work in this folder (one for
// the whole process, since the connection pool keeps connections to the file and hands them to
// the next test). Made, with the central tables, at the first call.
const std::string& CentralFolder();

// Sets TZ for its life (tzset included) and puts the zone before it back: for what must hold in
// another zone than the site's. Where the process cannot change its zone (Windows keeps one zone
// for the whole process), only the zone it has can be asked for: CanSet tells, and the
// constructor throws std::runtime_error for any other.
class ZoneScope {
 public:
  explicit ZoneScope(const std::string& zone);
  ~ZoneScope();
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;

  static bool CanSet(const std::string& zone);

 private:
  std::string old_;
};

// True where the Windows build runs under Wine. A test that meets one of Wine's limits works
// around it there, and says which.
bool UnderWine();

// The machine's local time now as a date-time serial, to the second, read the system's own way:
// for checking what the database's clock says.
double LocalSerialNow();

// The source tree and the build tree (for db/*.sql and the built programs).
std::string SourceDir();
std::string BinaryDir();

}  // namespace testsupport

#endif  // KAVRO_TESTS_SUPPORT_TEST_ENV_H_
