// rotator.ini is read at the start of every pass: a change of the code page or of the log level
// applies at the next pass of a program that keeps running.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "tests/rotator/site.h"
#include "tests/support/process.h"

namespace rotatortest {
namespace {

using std::chrono::seconds;

// A forced pass; true once it has published a new password for serv row 1.
bool ForcedPass(Site& site, testsupport::Child& child) {
  const std::string before = site.ReadServ(1).servencryptpwd;
  child.Signal(SIGUSR1);
  return WaitUntil([&] { return site.ReadServ(1).servencryptpwd != before; }, seconds(20));
}

TEST(Reload, ASettingChangedWhileTheProgramRunsAppliesAtTheNextPass) {
  // Its timed passes come an hour apart: the passes of the test are its own.
  Site site("kavrosync360");
  const std::string real = site.ServerFolder("real1", /*with_users=*/true);
  site.AddStreamingServer("real1", real, 100, "/影片");
  site.AddServRow(1, "real1", Now() - 1, "member", "old-password");
  auto child = site.Start();
  ASSERT_TRUE(child->WaitForStderr("kavrosync360: pass ended: ", seconds(20))) << child->Stderr();

  ASSERT_TRUE(ForcedPass(site, *child)) << child->Stderr();
  const std::string utf8 = testsupport::ReadFile(real + "/users/member");
  EXPECT_NE(utf8.find("\r\n/\xE5\xBD\xB1\xE7\x89\x87;1;"), std::string::npos) << utf8;

  const size_t seen = child->Stderr().size();
  testsupport::WriteFile(site.folder() + "/rotator.ini",
                         std::string("[settings]\r\nFtpPasswordHash=") + kFtpPasswordHash +
                             "\r\nCodePage=CP936\r\nLogLevel=warning\r\n");
  ASSERT_TRUE(ForcedPass(site, *child)) << child->Stderr();
  const std::string cp936 = testsupport::ReadFile(real + "/users/member");
  EXPECT_NE(cp936.find("\r\n/\xD3\xB0\xC6\xAC;1;"), std::string::npos) << cp936;
  child->Signal(SIGTERM);
  EXPECT_EQ(child->Wait(seconds(20)), 0);
  // Neither the server's line nor the pass's summary is written at the warning level.
  EXPECT_EQ(child->Stderr().find("real1: renewed", seen), std::string::npos) << child->Stderr();
  EXPECT_EQ(child->Stderr().find("pass ended", seen), std::string::npos) << child->Stderr();
  site.ExpectNoSecretsIn(child->Stdout() + child->Stderr());
}

}  // namespace
}  // namespace rotatortest
