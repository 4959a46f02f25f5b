// The rotation programs of the Windows build run under Wine, seen from outside: a forced pass (a
// click, posted to the loop's window as another program would) and a timed pass of kavrosync.exe
// and kavrosync5.exe write the servers' files under a Z: path byte for byte as on Linux, and
// publish the new credentials in serv; WM_CLOSE ends the program.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <initializer_list>
#include <regex>
#include <string>
#include <vector>

#include "platform/loop/loop_win32.h"
#include "tests/rotator/site.h"
#include "tests/support/process.h"
#include "tests/support/test_env.h"

namespace rotatortest {
namespace {

using std::chrono::seconds;
using testsupport::ReadFile;

constexpr int kLongPeriod = 100;  // 4.2 days: only a forced pass renews these servers

// The headless loop's window of the child: every program of the build names it alike, so the one
// of the child's process.
HWND LoopWindowOf(const testsupport::Child& child) {
  for (HWND window = nullptr;
       (window = FindWindowExW(HWND_MESSAGE, window, platform::kLoopWindowClass, nullptr));) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == static_cast<DWORD>(child.pid())) return window;
  }
  return nullptr;
}

void Post(const testsupport::Child& child, UINT message) {
  HWND window = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (window = LoopWindowOf(child)) != nullptr; }, seconds(10)));
  ASSERT_TRUE(PostMessageW(window, message, 0, 0));
}

bool Renewed(Site& site, std::initializer_list<int> ids, const std::vector<double>& before) {
  size_t i = 0;
  for (int id : ids) {
    if (site.ReadServ(id).times.AsDateTime() == before[i++]) return false;
  }
  return true;
}

// Runs `program`'s pass (forced by a click, or the first timed one), waits until the rows `ids`
// have new times, and closes the program.
void Pass(Site& site, std::initializer_list<int> ids, bool forced) {
  std::vector<double> before;
  for (int id : ids) before.push_back(site.ReadServ(id).times.AsDateTime());
  auto child = site.Start({"--headless"});
  if (forced) Post(*child, platform::kClickMessage);
  const bool published = WaitUntil([&] { return Renewed(site, ids, before); }, seconds(30));
  Post(*child, WM_CLOSE);
  EXPECT_EQ(child->Wait(seconds(30)), 0) << child->Stderr();
  EXPECT_TRUE(published) << child->Stderr();
  site.ExpectNoSecretsIn(child->Stdout() + child->Stderr());
}

struct Registration {
  std::string account;
  long long expiry = 0;
};

Registration RegistrationIn(const std::string& ini) {
  std::smatch match;
  if (!std::regex_search(ini, match, std::regex("\nUser1=(kavro[0-9]{10})\\|1\\|([0-9]+)\r\n"))) {
    return {};
  }
  return {match[1], std::stoll(match[2])};
}

// What a pass leaves for a streaming server real1 (row 1) and an FTP server ftp1 (row 2).
void ExpectServersFiles(Site& site, const std::string& real, const std::string& ftp) {
  const ServRow streaming = site.ReadServ(1);
  EXPECT_EQ(streaming.servencryptname, "member");
  ASSERT_TRUE(std::regex_match(streaming.servencryptpwd, std::regex("[1-9][0-9]{9}")))
      << streaming.servencryptpwd;
  EXPECT_EQ(ReadFile(real + "\\users\\member"),
            streaming.servencryptpwd + ";*;1\r\n/srv/real/电影;1;0;01/01/1970:08:00:00;0\r\n");

  const ServRow account = site.ReadServ(2);
  const std::string ini = ReadFile(ftp + "\\ServUDaemon.ini");
  const Registration registration = RegistrationIn(ini);
  ASSERT_EQ(registration.account, account.servencryptname) << ini;
  const std::string expiry = std::to_string(registration.expiry);
  EXPECT_EQ(ini, "[Domain1]\r\nUser1=" + registration.account + "|1|" + expiry +
                     "\r\n[USER=" + registration.account + "|1]\r\nPassword=" + kFtpPasswordHash +
                     "\r\nHomeDir=/films/ftp1\r\nRelPaths=1\r\nExpire=" + expiry +
                     "\r\nMaxUsersLoginPerIP=2\r\nSpeedLimitDown=51200\r\nTimeOut=600"
                     "\r\nMaxNrUsers=100\r\nAccess1=/films/ftp1|RP\r\n");
}

constexpr const char* kBuilds[] = {"kavrosync", "kavrosync5"};

TEST(WindowsRotationTest, AForcedPassWritesTheServersFilesAndPublishesThem) {
  for (const char* build : kBuilds) {
    SCOPED_TRACE(build);
    Site site(build);
    const std::string real = site.ServerFolder("real1", /*with_users=*/true);
    const std::string ftp = site.ServerFolder("ftp1", /*with_users=*/false);
    ASSERT_EQ(real.rfind("Z:", 0), 0u) << real;
    site.AddStreamingServer("real1", real, kLongPeriod, "/srv/real/电影");
    site.AddFtpServer("ftp1", ftp, kLongPeriod, 50);
    site.AddServRow(1, "real1", Now() - 1, "member", "old-password");
    site.AddServRow(2, "ftp1", Now() - 1, "kavro0000000000", kFtpPlainPassword);
    Pass(site, {1, 2}, /*forced=*/true);
    ExpectServersFiles(site, real, ftp);
  }
}

// The first tick's pass renews the servers that are due (period 1: about an hour).
TEST(WindowsRotationTest, ATimedPassRenewsTheServersThatAreDue) {
  for (const char* build : kBuilds) {
    SCOPED_TRACE(build);
    Site site(build);
    const std::string real = site.ServerFolder("real1", /*with_users=*/true);
    const std::string ftp = site.ServerFolder("ftp1", /*with_users=*/false);
    site.AddStreamingServer("real1", real, 1, "/srv/real/电影");
    site.AddFtpServer("ftp1", ftp, 1, 50);
    site.AddServRow(1, "real1", Now() - 1, "member", "old-password");
    site.AddServRow(2, "ftp1", Now() - 1, "kavro0000000000", kFtpPlainPassword);
    Pass(site, {1, 2}, /*forced=*/false);
    ExpectServersFiles(site, real, ftp);
  }
}

}  // namespace
}  // namespace rotatortest
