// --site: a rotation program that does not lie in its site folder (as installed, in
// /usr/lib/kavro, with the site in /etc/kavro) works on the site the option names, whatever
// folder it was started from.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/rotator/site.h"
#include "tests/support/process.h"
#include "tests/support/test_env.h"

namespace rotatortest {
namespace {

using std::chrono::seconds;

TEST(SiteOption, AProgramElsewhereRotatesTheSiteItIsGiven) {
  Site site("kavrosync");
  const std::string real = site.ServerFolder("real1", /*with_users=*/true);
  site.AddStreamingServer("real1", real, 100, "/films");
  site.AddServRow(1, "real1", Now() - 1, "member", "old-password");
  const std::filesystem::path folder(site.folder());

  // Absolute, and relative to the folder the program starts in.
  const struct {
    std::string option;
    std::string start_folder;
  } cases[] = {
      {site.folder(), "/"},
      {folder.filename().string() + "/", folder.parent_path().string()},
  };
  for (const auto& c : cases) {
    const double before = site.ReadServ(1).times.AsDateTime();
    testsupport::Child child(BuiltProgram("kavrosync"), {"--headless", "--site", c.option},
                             {{"ODBCSYSINI", testsupport::OdbcSysIniDir()}, {"TZ", kSiteZone}},
                             c.start_folder);
    ASSERT_TRUE(child.WaitForStderr("kavrosync: started, pid ", seconds(10))) << child.Stderr();
    child.Signal(SIGUSR1);
    const bool published =
        WaitUntil([&] { return site.ReadServ(1).times.AsDateTime() != before; }, seconds(20));
    child.Signal(SIGTERM);
    EXPECT_EQ(child.Wait(seconds(20)), 0) << c.option << ": " << child.Stderr();
    EXPECT_TRUE(published) << c.option << ": " << child.Stderr();
    EXPECT_EQ(testsupport::ReadFile(real + "/users/member").substr(0, 10),
              site.ReadServ(1).servencryptpwd)
        << c.option;
    site.ExpectNoSecretsIn(child.Stdout() + child.Stderr());
  }
}

// A site folder that is not there ends the program at its start with the line that names it.
TEST(SiteOption, AMissingSiteFolderEndsTheProgramNamingIt) {
  testsupport::TempDir dir;
  const std::string missing = dir.path() + "/no-site";
  testsupport::Child child(BuiltProgram("kavrosync"), {"--headless", "--site", missing},
                           {{"ODBCSYSINI", testsupport::OdbcSysIniDir()}, {"TZ", kSiteZone}}, "/");
  EXPECT_EQ(child.Wait(seconds(20)), 1);
  EXPECT_NE(child.Stderr().find("kavrosync: error 2: cannot enter " + missing +
                                ": No such file or directory\n"),
            std::string::npos)
      << child.Stderr();
}

}  // namespace
}  // namespace rotatortest
