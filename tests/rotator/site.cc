#include "tests/rotator/site.h"

#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <thread>

#include "base/datetime.h"
#include "stores/row_set.h"
#include "tests/support/test_env.h"

namespace rotatortest {

namespace fs = std::filesystem;
using testsupport::Backend;
using testsupport::CurrentBackend;

std::vector<std::string> RotationBuilds() { return {KAVRO_ROTATION_BUILDS}; }

std::string BuiltProgram(const std::string& name) {
  const std::vector<std::string> builds = RotationBuilds();
  if (std::find(builds.begin(), builds.end(), name) == builds.end()) {
    throw std::invalid_argument("no rotation build is named " + name);
  }
  return std::string(KAVRO_ROTATION_PROGRAM_DIR) + "/" + name;
}

Site::Site(const std::string& program) {
  // The copy keeps the program's own file name, because Start builds the started line it waits for
  // from that name.
  program_path_ = folder() + "/" + program;
  fs::copy_file(BuiltProgram(program), program_path_);
  testsupport::CreateCatalogue(folder() + "/servers.asp");
  testsupport::WriteFile(
      folder() + "/rotator.ini",
      std::string("[settings]\r\nFtpPasswordHash=") + kFtpPasswordHash + "\r\nCodePage=UTF-8\r\n");
  // On PostgreSQL the sites of a test share one central database, so constructing a second Site
  // resets what was added through the first. Construct all sites before adding serv rows, as the
  // two-writers test does.
  testsupport::ResetCentralDatabase(CurrentBackend(), folder());
  stores::Connection catalogue(CatalogueString());
  catalogue.Execute("INSERT INTO sqlip (sqlip, sqlpwd) VALUES (?, ?)",
                    {testsupport::CentralAddress(CurrentBackend()),
                     testsupport::CentralPassword(CurrentBackend())});
}

std::string Site::ServerFolder(const std::string& name, bool with_users) {
  std::string path = folder() + "/" + name;
  // create_directories also makes missing parents, so asking for path/users creates both levels,
  // and a folder that is already there is no error.
  fs::create_directories(with_users ? path + "/users" : path);
  return path;
}

std::string Site::CatalogueString() const {
  return testsupport::SqliteConnectionString(folder() + "/servers.asp");
}

// The SQLite database is a file in the site's folder, so each site has its own; the PostgreSQL
// connection string takes no folder and is the same for every site.
stores::Connection Site::Central() {
  if (CurrentBackend() == Backend::kPg) {
    return stores::Connection(testsupport::CentralConnectionString(Backend::kPg));
  }
  return stores::Connection(testsupport::SqliteConnectionString(folder() + "/zumeo"));
}

void Site::AddStreamingServer(const std::string& name, const std::string& servdizhi,
                              const base::Value& selectnum, const base::Value& lepath) {
  stores::Connection catalogue(CatalogueString());
  catalogue.Execute(
      "INSERT INTO realserv (servname, servdizhi, selectnum, lepath) VALUES (?, ?, ?, ?)",
      {name, servdizhi, selectnum, lepath});
}

void Site::AddFtpServer(const std::string& name, const std::string& servdizhi,
                        const base::Value& timenum, const base::Value& shudu) {
  stores::Connection catalogue(CatalogueString());
  // The columns take shudu before timenum, the reverse of the parameter order.
  // AddFtpServer("ftpA", ftp, 100, 50) therefore stores timenum 100, shudu 50 and homedir
  // "/films/ftpA".
  catalogue.Execute(
      "INSERT INTO serv_u (servname, servdizhi, shudu, ip, homedir, timeout, timenum, "
      "maxnrusers, SessionTimeOut) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {name, servdizhi, shudu, 2, "/films/" + name, 600, timenum, 100, 30});
}

void Site::AddServRow(int id, const std::string& servername, double times,
                      const std::string& servencryptname, const std::string& servencryptpwd) {
  stores::Connection central = Central();
  // times comes in as a serial, like the result of Now(), and is wrapped so that it is bound as a
  // date rather than as a plain number.
  central.Execute(
      "INSERT INTO serv (id, servername, times, servencryptname, servencryptpwd, tempurl, addr) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)",
      {id, servername, base::Value::DateTime(times), servencryptname, servencryptpwd, "1",
       "ftp://files.example.com/"});
}

void Site::CentralExecute(const std::string& sql) { Central().Execute(sql); }

void Site::CatalogueExecute(const std::string& sql) {
  stores::Connection catalogue(CatalogueString());
  catalogue.Execute(sql);
}

ServRow Site::ReadServ(int id) {
  stores::Connection central = Central();
  // The row must exist, as its fields are read straight away. They are looked up by name, so extra
  // or reordered columns made through CentralExecute do no harm.
  stores::RowSet rows(central, "SELECT * FROM serv WHERE id = ?", {id}, stores::CursorKind::kStatic,
                      stores::LockKind::kReadOnly);
  ServRow row;
  row.times = base::Value::DateTime(rows.Field("times").AsDateTime());
  row.servencryptname = rows.Field("servencryptname").ToText();
  row.servencryptpwd = rows.Field("servencryptpwd").ToText();
  return row;
}

std::unique_ptr<testsupport::Child> Site::Start(const std::vector<std::string>& args,
                                                const std::string& zone) {
  // The working directory is "/", so a program cannot find the site's files through relative
  // paths; program_path_ is its link to the folder.
  auto child = std::make_unique<testsupport::Child>(
      program_path_, args,
      std::map<std::string, std::string>{{"ODBCSYSINI", testsupport::OdbcSysIniDir()},
                                         {"TZ", zone}},
      "/");
  const std::string name = fs::path(program_path_).filename().string();
  // A missing started line fails the test without ending it: the child is still returned, and its
  // stderr goes into the failure message.
  EXPECT_TRUE(child->WaitForStderr(name + ": started, pid ", std::chrono::seconds(10)))
      << child->Stderr();
  return child;
}

void Site::ExpectNoSecretsIn(const std::string& output) const {
  for (const std::string& secret : {std::string(kFtpPasswordHash), std::string(kFtpPlainPassword),
                                    testsupport::CentralPassword(CurrentBackend())}) {
    EXPECT_EQ(output.find(secret), std::string::npos) << "output shows a secret: " << output;
  }
}

double Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  // tm counts years from 1900 and months from 0, so January 2024 arrives as 124 and 0 and becomes
  // 2024 and 1. Nanoseconds are cut, not rounded: 987654321 gives 987 ms.
  return base::SerialFromParts({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                local.tm_hour, local.tm_min, local.tm_sec,
                                static_cast<int>(now.tv_nsec / 1000000)});
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // One last check catches a condition that came true during the final sleep, and means `done`
  // runs at least once even with a zero timeout. A slow `done` is not interrupted, so the wait can
  // outlast the timeout.
  return done();
}

}  // namespace rotatortest
