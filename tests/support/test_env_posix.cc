// The test process's environment on Linux: it sets its zone and the driver manager's
// configuration itself, in its own environment.
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <stdexcept>

#include "tests/support/test_env.h"
#include "tests/support/test_env_system.h"

namespace testsupport {

namespace fs = std::filesystem;

namespace {

// Kept at namespace scope because an atexit handler takes no arguments; stays empty until mkdtemp
// has succeeded.
std::string g_made_dir;

// Runs at exit, where an escaping exception would end the process, so removal errors go into an
// error_code and are dropped.
void RemoveProcessDir() {
  std::error_code ignored;
  if (!g_made_dir.empty()) fs::remove_all(g_made_dir, ignored);
}

}  // namespace

void PrepareTestProcess(std::string* process_dir, std::string* odbc_dir) {
  SetZone(kSiteZone);
  // mkdtemp replaces the six X's in place, so afterwards `pattern` holds the real folder name.
  std::string pattern = (fs::temp_directory_path() / "kavro-test.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  g_made_dir = pattern;
  atexit(RemoveProcessDir);
  *process_dir = pattern;
  *odbc_dir = pattern + "/odbc";
  fs::create_directories(*odbc_dir);
  setenv("ODBCSYSINI", odbc_dir->c_str(), 1);
  setenv("ODBCINSTINI", "odbcinst.ini", 1);
  // Names a file in the private folder, so data sources in the user's own odbc.ini stay out of the
  // tests.
  setenv("ODBCINI", (*odbc_dir + "/odbc.ini").c_str(), 1);
}

// The driver libraries as Debian installs them, in the machine's multiarch folder.
std::string FindDriver(const std::string& file) {
  for (const char* dir : {"/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc",
                          "/usr/lib/odbc", "/usr/local/lib/odbc"}) {
    const fs::path candidate = fs::path(dir) / file;
    if (fs::exists(candidate)) return candidate.string();
  }
  // Fallback for other architectures: tries odbc/ one level below /usr/lib, and the error_code
  // skips entries that cannot be examined.
  for (const auto& entry : fs::directory_iterator("/usr/lib")) {
    const fs::path candidate = entry.path() / "odbc" / file;
    std::error_code ignored;
    if (fs::exists(candidate, ignored)) return candidate.string();
  }
  throw std::runtime_error("ODBC driver " + file + " not found (scripts/install-deps)");
}

std::string SystemDrivers() { return ""; }

bool UnderWine() { return false; }

std::string DriverPath(const std::string& path) { return path; }

std::string SqliteCentralFolder(const std::string& process_dir) { return process_dir + "/central"; }

LocalTime LocalTimeNow() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

// An unset and an empty TZ both give "", which SetZone turns back into unset.
std::string CurrentZone() {
  const char* zone = getenv("TZ");
  return zone != nullptr ? zone : "";
}

bool ZonesCanChange() { return true; }

void SetZone(const std::string& zone) {
  if (zone.empty()) {
    unsetenv("TZ");
  } else {
    setenv("TZ", zone.c_str(), 1);
  }
  // localtime_r need not reread TZ by itself, so the new zone might otherwise go unnoticed.
  tzset();
}

}  // namespace testsupport
