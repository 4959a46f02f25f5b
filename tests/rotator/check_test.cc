// --check: a site's problems found without a pass, one line each, and nothing written: no file
// of the site or of its servers changes, no row of serv changes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/rotator/site.h"
#include "tests/support/process.h"
#include "tests/support/test_env.h"

namespace rotatortest {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// Every file and folder under `folder`, with what tells one state of it from another.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    struct stat info;
    lstat(entry.path().c_str(), &info);
    std::string state = std::to_string(info.st_mode) + " " + std::to_string(info.st_uid) + " " +
                        std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) +
                        "." + std::to_string(info.st_mtim.tv_nsec);
    if (entry.is_regular_file()) state += " " + testsupport::ReadFile(entry.path().string());
    entries[entry.path().string()] = state;
  }
  return entries;
}

struct Checked {
  int status;
  std::string out;  // standard output and standard error
};

Checked Check(const Site& site) {
  testsupport::Child child(site.program_path(), {"--check", "--site", site.folder()},
                           {{"ODBCSYSINI", testsupport::OdbcSysIniDir()}, {"TZ", kSiteZone}}, "/");
  const int status = child.Wait(seconds(30));
  return {status, child.Stdout() + child.Stderr()};
}

// A site a pass renews without a failure: a streaming and an FTP server with their serv rows and
// files.
struct GoodSite {
  GoodSite() : site("kavrosync") {
    real = site.ServerFolder("real1", /*with_users=*/true);
    ftp = site.ServerFolder("ftp1", /*with_users=*/false);
    site.AddStreamingServer("real1", real, 100, "/films");
    site.AddFtpServer("ftp1", ftp, 100, 512);
    site.AddServRow(1, "real1", Now() - 1, "member", "old-password");
    site.AddServRow(2, "ftp1", Now() - 1, "kavro0000000001", "");
    testsupport::WriteFile(real + "/users/member", "old-password;*;1\r\n/films;1;0\r\n");
    testsupport::WriteFile(ftp + "/ServUDaemon.ini", "[Domain1]\r\nUser1=\r\n");
  }

  // Runs the check and expects it to have written nothing (the rows of serv unchanged once
  // the central database is `readable` again).
  Checked CheckWritingNothing(const std::function<void(bool readable)>& central = {}) {
    const ServRow streaming = site.ReadServ(1);
    const ServRow ftp_row = site.ReadServ(2);
    if (central) central(false);
    const auto files = Snapshot(site.folder());
    Checked checked = Check(site);
    EXPECT_EQ(Snapshot(site.folder()), files) << checked.out;
    if (central) central(true);
    for (const auto& [id, before] : {std::pair{1, streaming}, std::pair{2, ftp_row}}) {
      const ServRow after = site.ReadServ(id);
      EXPECT_EQ(after.times.AsDateTime(), before.times.AsDateTime()) << id;
      EXPECT_EQ(after.servencryptname, before.servencryptname) << id;
      EXPECT_EQ(after.servencryptpwd, before.servencryptpwd) << id;
    }
    site.ExpectNoSecretsIn(checked.out);
    return checked;
  }

  Site site;
  std::string real;
  std::string ftp;
};

TEST(Check, ASiteAPassCanRenewIsOk) {
  GoodSite good;
  const Checked checked = good.CheckWritingNothing();
  EXPECT_EQ(checked.status, 0) << checked.out;
  EXPECT_EQ(checked.out, "kavrosync: ok\n");
}

// Each problem a pass would fail on is one line naming it, and the status is 1; the servers
// that have none are not mentioned.
TEST(Check, EachProblemIsOneLine) {
  const std::string hash = std::string("FtpPasswordHash=") + kFtpPasswordHash + "\r\n";
  const struct {
    const char* what;
    std::function<void(GoodSite&)> spoil;
    std::string line;  // the line's start; "@" stands for the site folder
  } cases[] = {
      {"an FTP server's file missing", [](GoodSite& s) { fs::remove(s.ftp + "/ServUDaemon.ini"); },
       "kavrosync: error 2: FTP server ftp1: cannot write @/ftp1/ServUDaemon.ini: No such file "
       "or directory\n"},
      {"a streaming server's users folder missing",
       [](GoodSite& s) { fs::remove_all(s.real + "/users"); },
       "kavrosync: error 2: streaming server real1: cannot write in @/real1/users: No such file "
       "or directory\n"},
      {"a streaming server's account that is no file name",
       [](GoodSite& s) {
         s.site.CentralExecute("UPDATE serv SET servencryptname = '../x' WHERE id = 1");
       },
       "kavrosync: error 52: streaming server real1: column servencryptname of serv"},
      {"an FTP server without a folder",
       [](GoodSite& s) { s.site.CatalogueExecute("UPDATE serv_u SET servdizhi = NULL"); },
       "kavrosync: error 52: FTP server ftp1: column servdizhi of serv_u"},
      {"a malformed password hash",
       [](GoodSite& s) {
         testsupport::WriteFile(s.site.folder() + "/rotator.ini",
                                "[settings]\r\nFtpPasswordHash=xx\r\n");
       },
       "kavrosync: error 380: setting FtpPasswordHash in [settings] of @/rotator.ini is malformed"},
      {"an unknown log level",
       [&](GoodSite& s) {
         testsupport::WriteFile(s.site.folder() + "/rotator.ini",
                                "[settings]\r\n" + hash + "LogLevel=loud\r\n");
       },
       "kavrosync: error 380: setting LogLevel in [settings] of @/rotator.ini is neither"},
      {"a settings file that cannot be read",
       [](GoodSite& s) {
         fs::remove(s.site.folder() + "/rotator.ini");
         fs::create_directory(s.site.folder() + "/rotator.ini");  // unreadable for root as well
       },
       "kavrosync: error 21: cannot read the settings file @/rotator.ini: Is a directory\n"},
      {"an unknown code page",
       [&](GoodSite& s) {
         testsupport::WriteFile(s.site.folder() + "/rotator.ini",
                                "[settings]\r\n" + hash + "CodePage=NO-SUCH-PAGE\r\n");
       },
       "kavrosync: error "},
      {"the catalogue missing", [](GoodSite& s) { fs::remove(s.site.folder() + "/servers.asp"); },
       "kavrosync: error 53: catalogue @/servers.asp: could not find file '@/servers.asp'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GoodSite good;
    c.spoil(good);
    const Checked checked = good.CheckWritingNothing();
    std::string line = c.line;
    for (size_t at; (at = line.find('@')) != std::string::npos;) {
      line.replace(at, 1, good.site.folder());
    }
    EXPECT_EQ(checked.status, 1) << checked.out;
    EXPECT_EQ(checked.out.rfind(line, 0), 0u) << checked.out;
    EXPECT_EQ(std::count(checked.out.begin(), checked.out.end(), '\n'), 1) << checked.out;
  }
}

TEST(Check, ACentralDatabaseThatCannotBeReachedIsOneLine) {
  const bool pg = testsupport::CurrentBackend() == testsupport::Backend::kPg;
  GoodSite good;
  const std::string database = good.site.folder() + "/zumeo";
  const Checked checked = good.CheckWritingNothing([&](bool readable) {
    if (pg) {
      good.site.CatalogueExecute(readable ? "SELECT 1"
                                          : "UPDATE sqlip SET sqlpwd = 'not-the-password'");
    } else if (!readable) {
      // A folder where the database file should be: the driver cannot open it.
      fs::rename(database, database + ".kept");
      fs::create_directory(database);
    } else {
      fs::remove(database);
      fs::rename(database + ".kept", database);
    }
  });
  EXPECT_EQ(checked.status, 1) << checked.out;
  EXPECT_EQ(checked.out.rfind("kavrosync: error ", 0), 0u) << checked.out;
  EXPECT_NE(checked.out.find(": central database: "), std::string::npos) << checked.out;
  EXPECT_EQ(std::count(checked.out.begin(), checked.out.end(), '\n'), 1) << checked.out;
  EXPECT_EQ(checked.out.find("not-the-password"), std::string::npos) << checked.out;
}

// A catalogue the program may not read ends the program with the line that says so, not with the
// driver's failure to connect; the check says the same.
TEST(Check, ACatalogueThatCannotBeReadIsToldByItsPermission) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the right to become another user";
  GoodSite good;
  const std::string catalogue = good.site.folder() + "/servers.asp";
  // The run's own temporary folder opened for passing through while the test runs.
  const fs::path parent = fs::path(good.site.folder()).parent_path();
  const fs::perms kept = fs::status(parent).permissions();
  fs::permissions(parent, fs::perms::others_exec, fs::perm_options::add);
  struct Restore {
    fs::path path;
    fs::perms perms;
    ~Restore() { fs::permissions(path, perms); }
  } restore{parent, kept};
  ASSERT_EQ(chmod(good.site.folder().c_str(), 0755), 0);
  ASSERT_EQ(chmod(catalogue.c_str(), 0600), 0);
  const std::string line =
      "kavrosync: error 13: catalogue " + catalogue + ": cannot open it: Permission denied\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--headless"}, std::vector<std::string>{"--check"}}) {
    std::vector<std::string> as_nobody = {"--reuid=nobody", "--regid=nogroup",
                                          "--clear-groups", good.site.program_path(),
                                          "--site",         good.site.folder()};
    as_nobody.insert(as_nobody.end(), args.begin(), args.end());
    testsupport::Child child("/usr/bin/setpriv", as_nobody,
                             {{"ODBCSYSINI", testsupport::OdbcSysIniDir()}, {"TZ", kSiteZone}},
                             "/");
    EXPECT_EQ(child.Wait(seconds(30)), 1) << args[0];
    const std::string err = child.Stderr();
    EXPECT_GE(err.size(), line.size()) << err;
    EXPECT_EQ(err.substr(err.size() - std::min(err.size(), line.size())), line) << args[0];
  }
}

// Anything the check cannot do at all is one line too, and the status 1.
TEST(Check, ASiteFolderThatIsNotThereIsOneLine) {
  testsupport::TempDir dir;
  testsupport::Child child(BuiltProgram("kavrosync"),
                           {"--check", "--site", dir.path() + "/no-site"},
                           {{"ODBCSYSINI", testsupport::OdbcSysIniDir()}, {"TZ", kSiteZone}}, "/");
  EXPECT_EQ(child.Wait(seconds(20)), 1);
  EXPECT_EQ(child.Stdout() + child.Stderr(), "kavrosync: error 2: cannot enter " + dir.path() +
                                                 "/no-site: No such file or directory\n");
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace rotatortest
