// A rotation program's site for end-to-end tests: a temporary folder holding a copy of a built
// program, its catalogue servers.asp and settings rotator.ini, with the central database of the
// test's backend made fresh, and helpers to fill both and read back what a pass left.
#ifndef KAVRO_TESTS_ROTATOR_SITE_H_
#define KAVRO_TESTS_ROTATOR_SITE_H_

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/value.h"
#include "stores/connection.h"
#include "tests/support/process.h"

namespace rotatortest {

// Made-up secrets: the programs' output must never show them.
inline constexpr const char* kFtpPasswordHash = "qz0F1E2D3C4B5A69788796A5B4C3D2E1F0";
inline constexpr const char* kFtpPlainPassword = "made-up-ftp-password";
// The zone the site's programs run in, as the tests do.
inline constexpr const char* kSiteZone = "Asia/Shanghai";

// The names of the rotation builds, as the build system makes them.
std::vector<std::string> RotationBuilds();
// The built program of a build, by its name; throws std::invalid_argument for any other name.
std::string BuiltProgram(const std::string& name);

struct ServRow {
  base::Value times;
  std::string servencryptname;
  std::string servencryptpwd;
};

class Site {
 public:
  // Copies `program` (a built program's name) into a fresh folder.
  explicit Site(const std::string& program);

  const std::string& folder() const { return dir_.path(); }
  // A folder below the site for an outside server's files; `with_users` also makes users/.
  std::string ServerFolder(const std::string& name, bool with_users);

  void AddStreamingServer(const std::string& name, const std::string& servdizhi,
                          const base::Value& selectnum, const base::Value& lepath);
  void AddFtpServer(const std::string& name, const std::string& servdizhi,
                    const base::Value& timenum, const base::Value& shudu);
  void AddServRow(int id, const std::string& servername, double times,
                  const std::string& servencryptname, const std::string& servencryptpwd);
  ServRow ReadServ(int id);
  // Runs a statement on the central database (reshaping its tables for a test).
  void CentralExecute(const std::string& sql);
  // Runs a statement on the catalogue servers.asp.
  void CatalogueExecute(const std::string& sql);

  // Starts the program headless in time zone `zone` and waits for its started line.
  std::unique_ptr<testsupport::Child> Start(const std::vector<std::string>& args = {"--headless"},
                                            const std::string& zone = kSiteZone);

  // Fails the test if the program's output holds a secret of the site.
  void ExpectNoSecretsIn(const std::string& output) const;

  std::string program_path() const { return program_path_; }

 private:
  stores::Connection Central();
  std::string CatalogueString() const;

  testsupport::TempDir dir_;
  std::string program_path_;
};

// Local time now as a serial (the tests run in the site's zone).
double Now();
// Polls `done` every 50 ms; false after `timeout`.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

}  // namespace rotatortest

#endif  // KAVRO_TESTS_ROTATOR_SITE_H_
