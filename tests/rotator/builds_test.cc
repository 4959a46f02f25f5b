// What sets the builds apart, seen from outside: the service build's events and the counting
// builds' first tick.
#include <gtest/gtest.h>
#include <signal.h>

#include <regex>
#include <string>

#include "tests/rotator/site.h"
#include "tests/support/process.h"

namespace rotatortest {
namespace {

using std::chrono::seconds;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Unix seconds of the local minute now, the clock read as UTC+8.
long long UnixMinuteNow() {
  // 25569 is the day serial of 1 January 1970, and the 8 hours turn the UTC+8 clock back to UTC.
  // The integer division then drops the seconds: 14459 / 60 * 60 is 14400.
  const double seconds_since_epoch = (Now() - 25569.0) * 86400.0 - 8 * 3600;
  return static_cast<long long>(seconds_since_epoch) / 60 * 60;
}

// "User<slot>=<account>|1|<expiry>", the expiry captured.
std::regex RegistrationPattern(size_t slot, const std::string& account) {
  // The bars are escaped because a bare one would mean alternatives in the regex. The expiry is
  // the only group, so callers read it from match[1].
  std::string pattern = "User" + std::to_string(slot);
  pattern += "=" + account;
  pattern += R"(\|1\|([0-9]+))";
  return std::regex(pattern);
}

// Both signals must renew both servers although neither is due, each time registering a new FTP
// account in the next slot while the earlier ones stay. The FTP server is added with 10, yet the
// account must last three hours, so the lifetime here does not follow that number.
TEST(ServiceBuildTest, EveryEventRenewsEveryServerWithAThreeHourAccountInAFreeSlot) {
  Site site("kavrosvc");
  const std::string real = site.ServerFolder("real1", true);
  const std::string ftp = site.ServerFolder("ftp1", false);
  // Slot 1 is taken from the start, and its long-past expiry of 1 does not free it, so the first
  // event must use slot 2 and the second slot 3.
  WriteFile(ftp + "/ServUDaemon.ini", "[Domain1]\r\nUser1=kavro1111111111|1|1\r\n");
  site.AddStreamingServer("real1", real, 100, "/x");
  site.AddFtpServer("ftp1", ftp, 10, 50);
  // A last change in the future: no due check would let these pass, forced or not.
  const double future = Now() + 1;
  site.AddServRow(1, "real1", future, "member", "old");
  site.AddServRow(2, "ftp1", future, "kavro0000000000", kFtpPlainPassword);

  auto child = site.Start();
  std::vector<std::string> accounts;
  for (int signal_number : {SIGHUP, SIGUSR1}) {
    // Read anew in each round, because the first event has already changed the row. The minute is
    // also taken before the signal, which makes it a lower bound for the expiry.
    const double before = site.ReadServ(2).times.AsDateTime();
    const long long minute = UnixMinuteNow();
    child->Signal(signal_number);
    // Well before the first tick, 5 s after start.
    ASSERT_TRUE(
        WaitUntil([&] { return site.ReadServ(2).times.AsDateTime() != before; }, seconds(3)))
        << child->Stderr();
    const std::string account = site.ReadServ(2).servencryptname;
    std::smatch match;
    // The file is read as soon as the row has changed, so this holds only if the program writes
    // the file before it publishes the row.
    const std::string ini = ReadFile(ftp + "/ServUDaemon.ini");
    ASSERT_TRUE(std::regex_search(ini, match, RegistrationPattern(accounts.size() + 2, account)))
        << ini;
    const long long expiry = std::stoll(match[1]);
    EXPECT_GE(expiry, minute + 3LL * 3600);
    // The clock is read again because the minute may have turned since the signal; the expiry has
    // to lie between the two readings.
    EXPECT_LE(expiry, UnixMinuteNow() + 3LL * 3600);
    EXPECT_NE(ini.find("[USER=" + account + "|1]\r\n"), std::string::npos);
    // No registration may be written without its slot number.
    EXPECT_EQ(ini.find("\nUser="), std::string::npos);
    accounts.push_back(account);
  }
  child->Signal(SIGTERM);
  EXPECT_EQ(child->Wait(seconds(20)), 0) << child->Stderr();
  site.ExpectNoSecretsIn(child->Stdout() + child->Stderr());
  EXPECT_NE(accounts[0], accounts[1]);
  // A streaming server keeps its account name and gets a new password, which is the first 10
  // characters of the member's file.
  EXPECT_EQ(site.ReadServ(1).servencryptname, "member");
  EXPECT_EQ(ReadFile(real + "/users/member").substr(0, 10), site.ReadServ(1).servencryptpwd);
}

TEST(CountingBuildTest, FirstPassComesWithTheFirstTick) {
  Site site("kavrosync5");
  const std::string real = site.ServerFolder("real1", true);
  // With a period of 0 and a last change a day ago the server is due at once, so only the wait for
  // the first tick can delay the pass.
  site.AddStreamingServer("real1", real, 0, "/x");
  site.AddServRow(1, "real1", Now() - 1, "member", "old");

  auto child = site.Start();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(WaitUntil([&] { return site.ReadServ(1).servencryptpwd != "old"; }, seconds(15)))
      << child->Stderr();
  // The clock starts after Start has returned, when part of the 5 s may be gone already, hence the
  // half second of slack.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(4500));
  child->Signal(SIGTERM);
  EXPECT_EQ(child->Wait(seconds(20)), 0) << child->Stderr();
  EXPECT_EQ(ReadFile(real + "/users/member").substr(0, 10), site.ReadServ(1).servencryptpwd);
}

TEST(ProgramTest, HelpNamesTheFilesSettingsAndSignalsAndNoPassRuns) {
  for (const std::string& program : RotationBuilds()) {
    for (const char* flag : {"--help", "-h"}) {
      testsupport::Child child(BuiltProgram(program), {flag});
      EXPECT_EQ(child.Wait(seconds(10)), 0) << program << " " << flag << child.Stderr();
      const std::string out = child.Stdout();
      for (const char* word :
           {"servers.asp", "rotator.ini", "FtpPasswordHash", "CodePage", "DatabaseTimeout",
            "LogLevel", "default 30", "SQL Server", "uid=sa", "database=zumeo", "SIGUSR1",
            "SIGTERM", "TZ=", "--headless", "--version"}) {
        EXPECT_NE(out.find(word), std::string::npos) << program << " " << flag << ": " << word;
      }
      EXPECT_EQ(out.find("SIGHUP") != std::string::npos, program == "kavrosvc") << program;
      EXPECT_EQ(child.Stderr(), "") << program << " " << flag;
    }
  }
}

// Every build answers with its own name, which its program has compiled in.
TEST(ProgramTest, VersionIsTheProjectsAndNoPassRuns) {
  for (const std::string& program : RotationBuilds()) {
    testsupport::Child child(BuiltProgram(program), {"--version"});
    EXPECT_EQ(child.Wait(seconds(10)), 0) << program;
    EXPECT_EQ(child.Stdout(), program + " " KAVRO_VERSION "\n");
    EXPECT_EQ(child.Stderr(), "") << program;
  }
}

// Status 2 sets a bad command line apart from errors met while running, which end with 1.
TEST(ProgramTest, AnUnknownArgumentIsRefusedWithStatus2) {
  testsupport::Child child(BuiltProgram("kavrosync"), {"--no-such-flag"});
  EXPECT_EQ(child.Wait(seconds(10)), 2);
  EXPECT_EQ(child.Stdout(), "");
  EXPECT_EQ(child.Stderr(), "kavrosync: unknown argument --no-such-flag (see kavrosync --help)\n");
}

TEST(ProgramTest, AnUnknownCodePageEndsTheProgramAtStart) {
  Site site("kavrosync");
  // The password hash is written again because this replaces the whole settings file; the code
  // page is then the one setting that is wrong.
  WriteFile(site.folder() + "/rotator.ini", std::string("[settings]\r\nFtpPasswordHash=") +
                                                kFtpPasswordHash +
                                                "\r\nCodePage=NO-SUCH-CODE-PAGE\r\n");
  auto child = site.Start();
  EXPECT_EQ(child->Wait(seconds(10)), 1);
  const std::string err = child->Stderr();
  // The error has to be a single line and the last one on standard error, with at least one line
  // before it.
  EXPECT_TRUE(std::regex_search(err, std::regex("\nkavrosync: error 380: [^\n]+\n$"))) << err;
  site.ExpectNoSecretsIn(child->Stdout() + err);
}

}  // namespace
}  // namespace rotatortest
