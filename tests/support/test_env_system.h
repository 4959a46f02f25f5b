// For tests/support only: what the test process's environment is made of on each system. On
// Linux the process sets itself up (time zone, a private folder, the driver manager's
// configuration in its environment). Under Wine the driver manager (the host's unixODBC) reads
// the environment the Wine process was started with, and the time zone is the one it started in,
// so tests/support/wine_run.sh makes the folder and sets both before it starts the program: the
// process writes its configuration into that folder. Called on the main thread.
#ifndef KAVRO_TESTS_SUPPORT_TEST_ENV_SYSTEM_H_
#define KAVRO_TESTS_SUPPORT_TEST_ENV_SYSTEM_H_

#include <string>

namespace testsupport {

// The site's zone, in which every test runs.
inline constexpr char kSiteZone[] = "Asia/Shanghai";

// Sets up the process: `process_dir` gets a folder private to it (removed at exit where the
// process made it), `odbc_dir` the folder whose odbcinst.ini the driver manager reads.
void PrepareTestProcess(std::string* process_dir, std::string* odbc_dir);

// The file of ODBC driver `file` as Debian installs it, in the form odbcinst.ini names it.
std::string FindDriver(const std::string& file);

// The entries of odbcinst.ini beside "SQL Server" and "SQLite3" that this system's programs
// open (the catalogue's driver on Windows); empty when there are none.
std::string SystemDrivers();

// `path` as the drivers, which are the host's programs even under Wine, name the file.
std::string DriverPath(const std::string& path);

// The folder in which a relative database name ("database=zumeo") reaches its file, for a
// process whose private folder is `process_dir`.
std::string SqliteCentralFolder(const std::string& process_dir);

// The machine's local time now, as its parts.
struct LocalTime {
  int year, month, day, hour, minute, second;
};
LocalTime LocalTimeNow();

// The process's zone now (TZ; "" when none is set), whether a test may change it, and changing
// it (an empty `zone` unsets it). On Windows the local time comes from the machine's zone
// setting, not from the process's environment, so a test there cannot move the process to
// another zone: ZonesCanChange() is false and SetZone does nothing.
std::string CurrentZone();
bool ZonesCanChange();
void SetZone(const std::string& zone);

}  // namespace testsupport

#endif  // KAVRO_TESTS_SUPPORT_TEST_ENV_SYSTEM_H_
