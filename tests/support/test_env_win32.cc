// The test process's environment under Wine: tests/support/wine_run.sh has made the process's
// folder (KAVRO_TEST_PROCESS_DIR, also the Unix working folder of the Wine process, where the
// SQLite driver finds a relative database name), pointed the host's driver manager at it
// (ODBCSYSINI) and set the zone (TZ) before Wine started, since neither can change afterwards.
// The drivers are the host's libraries: they name files by Unix paths.
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "tests/support/process.h"
#include "tests/support/test_env.h"
#include "tests/support/test_env_system.h"

namespace testsupport {

namespace fs = std::filesystem;

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// "Z:\a\b" for the Unix path "/a/b": Wine's drive Z is the root of the host.
std::string WindowsPath(std::string unix_path) {
  for (char& c : unix_path) {
    if (c == '/') c = '\\';
  }
  return "Z:" + unix_path;
}

}  // namespace

void PrepareTestProcess(std::string* process_dir, std::string* odbc_dir) {
  const std::string dir = Environment("KAVRO_TEST_PROCESS_DIR");
  const std::string odbc = Environment("ODBCSYSINI");
  if (dir.empty() || odbc.empty() || WindowsPath(odbc) != dir) {
    throw std::runtime_error(
        "a test of the Windows build runs under tests/support/wine_run.sh, which gives it its "
        "folder (KAVRO_TEST_PROCESS_DIR) and the driver manager's (ODBCSYSINI)");
  }
  if (CurrentZone() != kSiteZone) {
    throw std::runtime_error(std::string("a test of the Windows build runs with TZ=") + kSiteZone);
  }
  *process_dir = dir;
  *odbc_dir = dir;
}

std::string FindDriver(const std::string& file) {
  std::string path = "/usr/lib/x86_64-linux-gnu/odbc/" + file;
  std::error_code ignored;
  if (!fs::exists(PathOf(WindowsPath(path)), ignored)) {
    throw std::runtime_error("ODBC driver " + path + " not found (scripts/install-deps)");
  }
  return path;
}

std::string SystemDrivers() {
  // Built beside the tests for the host (tests/support/wine_access_driver.c): the SQLite driver,
  // opening the Windows path that the Access driver's DBQ= names.
  return "\n[Microsoft Access Driver (*.mdb)]\nDriver=" KAVRO_WINE_ACCESS_DRIVER "\nCPTimeout=60\n";
}

bool UnderWine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

std::string DriverPath(const std::string& path) {
  if (path.size() < 2 || (path[0] != 'Z' && path[0] != 'z') || path[1] != ':') return path;
  std::string unix_path = path.substr(2);
  for (char& c : unix_path) {
    if (c == '\\') c = '/';
  }
  return unix_path;
}

std::string SqliteCentralFolder(const std::string& process_dir) { return process_dir; }

LocalTime LocalTimeNow() {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}

std::string CurrentZone() { return Environment("TZ"); }

bool ZonesCanChange() { return false; }

void SetZone(const std::string&) {}

}  // namespace testsupport
