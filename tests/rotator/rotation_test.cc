// A forced pass of a built rotation program, seen from outside: the servers' files and the
// central rows it leaves.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <system_error>

#include "base/datetime.h"
#include "tests/rotator/site.h"
#include "tests/support/process.h"
#include "tests/support/test_env.h"

namespace rotatortest {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;
using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::WriteFile;

// One unit of the period is 0.042 days, so 100 makes 4.2 days. The tests date the last change one
// day back, which is well short of that.
constexpr int kLongPeriod = 100;  // 4.2 days: only a forced pass renews these servers

// A default value, with an empty account and expiry 0, stands for "not found".
struct Registration {
  std::string account;
  long long expiry = 0;
};

// The value of key `key` in the "Domain1" lines of `ini`: "<account>|1|<expiry>".
Registration RegistrationIn(const std::string& ini, const std::string& key) {
  std::smatch match;
  // The line start and the "=" right after the key keep "User1" from matching "User10=". The line
  // start is group 1, so the account is group 2 and the expiry group 3.
  const std::regex line("(^|\n)" + key + "=(kavro[0-9]{10})\\|1\\|([0-9]+)\r\n");
  // Without a match the empty result makes the callers' comparisons fail, where stoll on an empty
  // group would throw.
  if (!std::regex_search(ini, match, line)) return {};
  return {match[2], std::stoll(match[3])};
}

// The exact text expected for a new account, line ends and key order included, since the tests
// compare whole files. The expiry is the one from the registration line, so both places have to
// agree.
std::string AccountSection(const std::string& account, long long expiry,
                           const std::string& server) {
  const std::string e = std::to_string(expiry);
  return "[USER=" + account + "|1]\r\nPassword=" + kFtpPasswordHash + "\r\nHomeDir=/films/" +
         server + "\r\nRelPaths=1\r\nExpire=" + e +
         "\r\nMaxUsersLoginPerIP=2\r\nSpeedLimitDown=51200\r\nTimeOut=600\r\nMaxNrUsers=100"
         "\r\nAccess1=/films/" +
         server + "|RP\r\n";
}

// Unix seconds of the local minute of `serial`, the clock read as UTC+8.
long long UnixMinute(double serial) {
  // For example, serial 25570.0 is midnight of 2 January 1970 at UTC+8: 86400 - 28800 gives 57600,
  // which is 16:00 UTC on the day before.
  const double seconds_since_epoch = (serial - 25569.0) * 86400.0 - 8 * 3600;
  return static_cast<long long>(seconds_since_epoch) / 60 * 60;
}

// Runs the program, clicks once, waits until the rows `ids` have new times, and closes it.
void ForcedPass(Site& site, std::initializer_list<int> ids, const std::string& zone = kSiteZone) {
  // The old times are read before the program starts, so that no change can be missed. The ids
  // must name only rows the pass is expected to renew; any other row would keep the wait going
  // until its timeout.
  std::vector<double> before;
  for (int id : ids) before.push_back(site.ReadServ(id).times.AsDateTime());
  auto child = site.Start({"--headless"}, zone);
  // Unhandled, SIGUSR1 would end the program, so this relies on Start returning only when the
  // program is ready for signals.
  child->Signal(SIGUSR1);
  // One poll must find every listed row changed; the counter i pairs each id with its old time, as
  // both loops run in the same order.
  const bool published = WaitUntil(
      [&] {
        size_t i = 0;
        for (int id : ids) {
          if (site.ReadServ(id).times.AsDateTime() == before[i++]) return false;
        }
        return true;
      },
      seconds(20));
  // The program is ended even when the wait failed, so that its standard error is complete for the
  // message of the check on `published`.
  child->Signal(SIGTERM);
  EXPECT_EQ(child->Wait(seconds(20)), 0) << child->Stderr();
  EXPECT_TRUE(published) << child->Stderr();
  site.ExpectNoSecretsIn(child->Stdout() + child->Stderr());
}

// googletest builds a new fixture object for each test, so no test sees the servers or rows of
// another.
class RotationTest : public testing::Test {
 protected:
  RotationTest() : site_("kavrosync") {}
  Site site_;
};

// With no member file and no ServUDaemon.ini at the start, both have to be created whole. The two
// kinds differ in what is renewed: a streaming server keeps its account name and gets a new
// password, an FTP server keeps its password and gets a new account name.
TEST_F(RotationTest, ForcedPassRotatesStreamingAndFtpServersFromNoFiles) {
  const std::string real = site_.ServerFolder("real1", /*with_users=*/true);
  const std::string ftp = site_.ServerFolder("ftp1", /*with_users=*/false);
  site_.AddStreamingServer("real1", real, kLongPeriod, "/srv/real/电影");
  site_.AddFtpServer("ftp1", ftp, 1, 50);
  const double last_change = Now() - 1;
  site_.AddServRow(1, "real1", last_change, "member", "old-password");
  site_.AddServRow(2, "ftp1", last_change, "kavro0000000000", kFtpPlainPassword);

  // The two clock readings enclose the pass and give the limits for the row's time and for the
  // expiry.
  const double start = Now();
  ForcedPass(site_, {1, 2});
  const double end = Now();

  const ServRow streaming = site_.ReadServ(1);
  EXPECT_EQ(streaming.servencryptname, "member");
  // Ten digits, the first not zero, so the password has a fixed length.
  ASSERT_TRUE(std::regex_match(streaming.servencryptpwd, std::regex("[1-9][0-9]{9}")))
      << streaming.servencryptpwd;
  // The path with non-ASCII characters must arrive in the file in the same bytes as it was given
  // to AddStreamingServer.
  EXPECT_EQ(ReadFile(real + "/users/member"),
            streaming.servencryptpwd + ";*;1\r\n/srv/real/电影;1;0;01/01/1970:08:00:00;0\r\n");
  // Serials count days, so 1.0 / 86400 allows one second of difference on either side.
  EXPECT_GE(streaming.times.AsDateTime(), start - 1.0 / 86400);
  EXPECT_LE(streaming.times.AsDateTime(), end + 1.0 / 86400);

  const ServRow account = site_.ReadServ(2);
  EXPECT_EQ(account.servencryptpwd, kFtpPlainPassword);
  const std::string ini = ReadFile(ftp + "/ServUDaemon.ini");
  const Registration registration = RegistrationIn(ini, "User1");
  ASSERT_EQ(registration.account, account.servencryptname) << ini;
  // The start of the minute of the pass, plus timenum + 2 hours.
  EXPECT_GE(registration.expiry, UnixMinute(start) + 3LL * 3600);
  EXPECT_LE(registration.expiry, UnixMinute(end) + 3LL * 3600);
  // Comparing the whole file also shows that nothing else was written to it.
  EXPECT_EQ(ini, "[Domain1]\r\nUser1=" + registration.account + "|1|" +
                     std::to_string(registration.expiry) + "\r\n" +
                     AccountSection(registration.account, registration.expiry, "ftp1"));
}

// The FTP server compares Expire with the real clock: outside the site's zone the expiry is still
// the real start of the minute plus the lifetime.
TEST_F(RotationTest, TheExpiryIsRealUnixTimeInAnyZone) {
  const std::string ftp = site_.ServerFolder("ftp1", false);
  site_.AddFtpServer("ftp1", ftp, 1, 50);
  site_.AddServRow(1, "ftp1", Now() - 1, "kavro0000000000", kFtpPlainPassword);

  // The limits come straight from time(), without the UTC+8 arithmetic of UnixMinute, because the
  // program runs in UTC here and must still write real Unix time.
  const long long start = time(nullptr) / 60 * 60;
  ForcedPass(site_, {1}, "UTC");
  const long long end = time(nullptr) / 60 * 60;

  const Registration registration = RegistrationIn(ReadFile(ftp + "/ServUDaemon.ini"), "User1");
  // A missing registration has expiry 0 and fails here too.
  EXPECT_GE(registration.expiry, start + 3LL * 3600);
  EXPECT_LE(registration.expiry, end + 3LL * 3600);
}

TEST_F(RotationTest, AccountTakesTheFirstFreeSlotAfterTakenOnesEmptyIncluded) {
  const std::string ftp = site_.ServerFolder("ftp1", false);
  // Slot 2 is empty but still counts as taken, and so do the accounts whose expiry of 1 is long
  // past. The next slot is therefore 5.
  const std::string seeded =
      "; kept as it is\r\n[Domain1]\r\nUser1=kavro1111111111|1|1\r\nUser2=\r\n"
      "User3=kavro3333333333|1|1\r\nUser4=kavro4444444444|1|1\r\n\r\n[Other]\r\nKey=Value\r\n";
  WriteFile(ftp + "/ServUDaemon.ini", seeded);
  site_.AddFtpServer("ftp1", ftp, 1, 50);
  site_.AddServRow(1, "ftp1", Now() - 1, "kavro0000000000", kFtpPlainPassword);

  ForcedPass(site_, {1});

  const std::string ini = ReadFile(ftp + "/ServUDaemon.ini");
  const Registration registration = RegistrationIn(ini, "User5");
  ASSERT_EQ(registration.account, site_.ReadServ(1).servencryptname) << ini;
  // The new registration goes right after User4, before the blank line that ends the section,
  // while the account's own section goes to the end of the file, behind [Other]. Everything else
  // stays as it was.
  EXPECT_EQ(ini,
            "; kept as it is\r\n[Domain1]\r\nUser1=kavro1111111111|1|1\r\nUser2=\r\n"
            "User3=kavro3333333333|1|1\r\nUser4=kavro4444444444|1|1\r\nUser5=" +
                registration.account + "|1|" + std::to_string(registration.expiry) +
                "\r\n\r\n[Other]\r\nKey=Value\r\n" +
                AccountSection(registration.account, registration.expiry, "ftp1"));
}

TEST_F(RotationTest, WithAllSlotsTakenByAccountsThatNeverExpireTheLastIsReplaced) {
  const std::string ftp = site_.ServerFolder("ftp1", false);
  std::string seeded = "[Domain1]\r\n";
  // This fills slots 1 to 2000. Expiry 0 means that an account never expires, and adding n to
  // 1000000000 keeps each number at ten digits, so slot 2000 holds kavro1000002000.
  for (int n = 1; n <= 2000; ++n) {
    seeded += "User" + std::to_string(n) + "=kavro" + std::to_string(1000000000 + n) + "|1|0\r\n";
  }
  const std::string old_section = "[USER=kavro1000002000|1]\r\nPassword=old\r\n";
  seeded += old_section;
  WriteFile(ftp + "/ServUDaemon.ini", seeded);
  site_.AddFtpServer("ftp1", ftp, 1, 50);
  site_.AddServRow(1, "ftp1", Now() - 1, "kavro0000000000", kFtpPlainPassword);

  ForcedPass(site_, {1});

  const std::string ini = ReadFile(ftp + "/ServUDaemon.ini");
  const Registration registration = RegistrationIn(ini, "User2000");
  ASSERT_EQ(registration.account, site_.ReadServ(1).servencryptname);
  // The expected file is the seeded one with a single line replaced and one section added. The
  // section of the replaced account therefore stays in place, although no slot names it any more.
  std::string expected = seeded;
  const std::string old_line = "User2000=kavro1000002000|1|0\r\n";
  expected.replace(
      expected.find(old_line), old_line.size(),
      "User2000=" + registration.account + "|1|" + std::to_string(registration.expiry) + "\r\n");
  expected += AccountSection(registration.account, registration.expiry, "ftp1");
  EXPECT_EQ(ini, expected);
  EXPECT_NE(ini.find("User1999=kavro1000001999|1|0\r\n"), std::string::npos);
}

TEST_F(RotationTest, ServersWithoutServRowAreLeftAlone) {
  const std::string real_lost = site_.ServerFolder("real-lost", true);
  const std::string ftp_lost = site_.ServerFolder("ftp-lost", false);
  const std::string ftp = site_.ServerFolder("ftp1", false);
  // All three servers are in the catalogue, but only ftp1 gets a row. The other two must be
  // skipped without ending the pass and without a file being written for them.
  site_.AddStreamingServer("real-lost", real_lost, kLongPeriod, "/x");
  site_.AddFtpServer("ftp-lost", ftp_lost, 1, 50);
  site_.AddFtpServer("ftp1", ftp, 1, 50);
  // Visited last, so its new row shows that the pass went past the two without rows.
  site_.AddServRow(1, "ftp1", Now() - 1, "kavro0000000000", kFtpPlainPassword);

  ForcedPass(site_, {1});

  EXPECT_TRUE(FileExists(ftp + "/ServUDaemon.ini"));
  EXPECT_FALSE(FileExists(ftp_lost + "/ServUDaemon.ini"));
  EXPECT_TRUE(std::filesystem::is_empty(real_lost + "/users"));
}

// The pass log on standard error: a line per server and one per pass by default; with
// LogLevel=warning only what is wrong, such as a catalogue name the serv table spells otherwise.
TEST_F(RotationTest, ThePassLogTellsEveryServerAndLogLevelWarningOnlyWhatIsWrong) {
  const std::string real = site_.ServerFolder("real1", true);
  site_.AddStreamingServer("real1", real, kLongPeriod, "/x");
  // The catalogue says "Real2" and the row "real2". Names are compared with case, so this server
  // counts as having no row, and its row is never renewed.
  site_.AddStreamingServer("Real2", site_.ServerFolder("Real2", true), kLongPeriod, "/x");
  site_.AddServRow(1, "real1", Now() - 1, "member", "old-password");
  site_.AddServRow(2, "real2", Now() - 1, "member", "old-password");

  // An empty LogLevel behaves like the default and gives the routine lines; "warning" drops them
  // but keeps the line about Real2.
  struct Case {
    const char* log_level;
    bool routine_lines;
  } cases[] = {{"", true}, {"warning", false}};
  for (const Case& c : cases) {
    WriteFile(site_.folder() + "/rotator.ini", std::string("[settings]\r\nFtpPasswordHash=") +
                                                   kFtpPasswordHash +
                                                   "\r\nLogLevel=" + c.log_level + "\r\n");
    // Read in each round, since the round before has already renewed the row.
    const double before = site_.ReadServ(1).times.AsDateTime();
    auto child = site_.Start();
    child->Signal(SIGUSR1);
    EXPECT_TRUE(
        WaitUntil([&] { return site_.ReadServ(1).times.AsDateTime() != before; }, seconds(20)));
    child->Signal(SIGTERM);
    EXPECT_EQ(child->Wait(seconds(20)), 0) << child->Stderr();
    // Taken after the exit, because the line that ends the pass comes later than the row change
    // waited for above.
    const std::string log = child->Stderr();
    EXPECT_NE(log.find("\nkavrosync: streaming server Real2: no serv row\n"), std::string::npos)
        << c.log_level << ": " << log;
    // Comparing with routine_lines requires the line in the first case and forbids it in the
    // second.
    EXPECT_EQ(log.find("\nkavrosync: streaming server real1: renewed\n") != std::string::npos,
              c.routine_lines)
        << c.log_level << ": " << log;
    // The text stops after the comma, so whatever follows the three counts is left open.
    EXPECT_EQ(log.find("\nkavrosync: pass ended: 1 renewed, 0 not due, 1 without serv row, ") !=
                  std::string::npos,
              c.routine_lines)
        << c.log_level << ": " << log;
    site_.ExpectNoSecretsIn(log);
    // Neither the account name nor the password just published may show up in the log.
    EXPECT_EQ(log.find("member"), std::string::npos) << log;
    EXPECT_EQ(log.find(site_.ReadServ(1).servencryptpwd), std::string::npos) << log;
  }
}

TEST_F(RotationTest, OfTwoServRowsWithOneNameOnlyTheFirstIsUpdated) {
  const std::string real = site_.ServerFolder("real1", true);
  const std::string ftp = site_.ServerFolder("ftp1", false);
  site_.AddStreamingServer("real1", real, kLongPeriod, "/x");
  site_.AddFtpServer("ftp1", ftp, 1, 50);
  const double last_change = Now() - 1;
  site_.AddServRow(1, "real1", last_change, "member", "old");
  site_.AddServRow(2, "real1", last_change, "other", "old2");
  site_.AddServRow(3, "ftp1", last_change, "kavro0000000000", kFtpPlainPassword);
  site_.AddServRow(4, "ftp1", last_change, "kavro9999999999", kFtpPlainPassword);

  // Only the first row of each name is waited for; rows 2 and 4 must not change, so waiting for
  // them would time out.
  ForcedPass(site_, {1, 3});

  EXPECT_TRUE(FileExists(real + "/users/member"));
  EXPECT_FALSE(FileExists(real + "/users/other"));
  for (int id : {2, 4}) {
    const ServRow row = site_.ReadServ(id);
    // The time is compared exactly with the value handed to AddServRow, so it has to come back
    // from the table unchanged.
    EXPECT_EQ(row.times.AsDateTime(), last_change) << id;
  }
  EXPECT_EQ(site_.ReadServ(2).servencryptpwd, "old2");
  EXPECT_EQ(site_.ReadServ(4).servencryptname, "kavro9999999999");
}

// A serv without a primary key (the site owns the schema) is written through the driver's
// cursor; of two rows of one name the one with the lower id is the first, pass after pass.
TEST_F(RotationTest, AServTableWithoutKeyIsWrittenAndItsFirstRowStaysTheSame) {
  // The two kinds of database name the date and time type differently.
  const bool pg = testsupport::CurrentBackend() == testsupport::Backend::kPg;
  // Dropping the table also drops its rows, so this has to come before AddServRow.
  site_.CentralExecute("DROP TABLE serv");
  site_.CentralExecute(
      std::string("CREATE TABLE serv (id INTEGER, servername VARCHAR(50), times ") +
      (pg ? "TIMESTAMP" : "DATETIME") +
      ", servencryptname VARCHAR(50), servencryptpwd VARCHAR(50), tempurl "
      "VARCHAR(255), addr VARCHAR(255))");
  const std::string real = site_.ServerFolder("real1", true);
  site_.AddStreamingServer("real1", real, kLongPeriod, "/x");
  const double last_change = Now() - 1;
  // The row with the higher id is stored first.
  site_.AddServRow(2, "real1", last_change, "other", "old2");
  site_.AddServRow(1, "real1", last_change, "member", "old");

  ForcedPass(site_, {1});
  const std::string first = site_.ReadServ(1).servencryptpwd;
  // One pass could pick the right row by luck. In PostgreSQL an update stores a new version of the
  // row, which can change the order in which rows are read, so the second pass shows that the
  // choice follows the id and not that order.
  ForcedPass(site_, {1});

  const ServRow row = site_.ReadServ(1);
  EXPECT_NE(row.servencryptpwd, first);
  // rfind from position 0 that returns 0 means "starts with"; the file must hold the password of
  // the second pass.
  EXPECT_EQ(ReadFile(real + "/users/member").rfind(row.servencryptpwd + ";*;1\r\n", 0), 0u);
  EXPECT_EQ(site_.ReadServ(2).servencryptpwd, "old2");
  EXPECT_EQ(site_.ReadServ(2).times.AsDateTime(), last_change);
  EXPECT_FALSE(FileExists(real + "/users/other"));
}

// A folder the program may not write in, as a folder left out of the unit's ReadWritePaths is:
// a read-only bind mount of it over itself where the test may mount (as root, who writes
// anywhere else), its write permissions taken away otherwise. Undone with the object.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const std::string& path) : path_(path) {
    if (geteuid() != 0) {
      fs::permissions(path_,
                      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
      how_ = How::kPermissions;
      return;
    }
    if (mount(path_.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) != 0) return;
    if (mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      umount2(path_.c_str(), MNT_DETACH);
      return;
    }
    how_ = How::kMount;
  }
  ~ReadOnlyFolder() {
    if (how_ == How::kMount) umount2(path_.c_str(), MNT_DETACH);
    if (how_ == How::kPermissions) {
      fs::permissions(path_, fs::perms::owner_write, fs::perm_options::add);
    }
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

  bool made() const { return how_ != How::kNone; }
  // What the program is told when it writes there.
  int error() const { return how_ == How::kMount ? EROFS : EACCES; }

 private:
  enum class How { kNone, kMount, kPermissions };
  std::string path_;
  How how_ = How::kNone;
};

// A server whose folder cannot be written fails alone: its error line names it and what is
// wrong, nothing is written or published for it, the servers after it are renewed, and the
// program goes on to its next pass and ends with status 0 when asked to.
TEST_F(RotationTest, AServerWhoseFolderCannotBeWrittenFailsAloneAndTheProgramGoesOn) {
  for (const bool read_only : {false, true}) {
    SCOPED_TRACE(read_only ? "users folder read-only" : "no users folder");
    Site site("kavrosync");
    const std::string broken = site.ServerFolder("real-broken", /*with_users=*/read_only);
    const std::string real = site.ServerFolder("real2", true);
    const std::string ftp = site.ServerFolder("ftp1", false);
    site.AddStreamingServer("real-broken", broken, kLongPeriod, "/x");
    site.AddStreamingServer("real2", real, kLongPeriod, "/x");
    site.AddFtpServer("ftp1", ftp, 1, 50);
    const double last_change = Now() - 1;
    site.AddServRow(1, "real-broken", last_change, "member", "old");
    site.AddServRow(2, "real2", last_change, "member", "old");
    site.AddServRow(3, "ftp1", last_change, "kavro0000000000", kFtpPlainPassword);
    std::optional<ReadOnlyFolder> locked;
    int error = ENOENT;
    if (read_only) {
      locked.emplace(broken + "/users");
      if (!locked->made()) GTEST_SKIP() << "the folder cannot be made read-only here";
      error = locked->error();
    }

    auto child = site.Start();
    child->Signal(SIGUSR1);
    ASSERT_TRUE(child->WaitForStderr("pass ended", seconds(20))) << child->Stderr();
    // The next pass runs too: the program outlived the server's failure.
    child->Signal(SIGUSR1);
    EXPECT_TRUE(WaitUntil(
        [&] {
          const std::string err = child->Stderr();
          return err.find("pass ended") != err.rfind("pass ended");
        },
        seconds(20)))
        << child->Stderr();
    child->Signal(SIGTERM);
    EXPECT_EQ(child->Wait(seconds(20)), 0);
    const std::string err = child->Stderr();
    // The server, and the folder that keeps the file from being written; once, though both
    // passes failed it.
    const std::string line = "\nkavrosync: error " + std::to_string(error) +
                             ": streaming server real-broken: cannot write in " + broken +
                             "/users: " + std::generic_category().message(error) + "\n";
    EXPECT_NE(err.find(line), std::string::npos) << err;
    EXPECT_EQ(err.find(line), err.rfind(line)) << err;
    EXPECT_NE(err.find("\nkavrosync: pass ended: 2 renewed, 0 not due, 1 failed, "),
              std::string::npos)
        << err;
    site.ExpectNoSecretsIn(child->Stdout() + err);

    EXPECT_EQ(site.ReadServ(1).times.AsDateTime(), last_change);
    EXPECT_EQ(site.ReadServ(1).servencryptpwd, "old");
    EXPECT_NE(site.ReadServ(2).times.AsDateTime(), last_change);
    EXPECT_EQ(ReadFile(real + "/users/member").rfind(site.ReadServ(2).servencryptpwd + ";", 0), 0u);
    EXPECT_NE(site.ReadServ(3).servencryptname, "kavro0000000000");
    EXPECT_TRUE(FileExists(ftp + "/ServUDaemon.ini"));
    if (read_only) {
      EXPECT_TRUE(fs::is_empty(broken + "/users"));
    }
  }
}

// Standard error a pipe that nobody reads (a log collector that hangs) holds up no pass: every
// forced pass ends, the lines that did not fit are counted once the pipe is read again, and the
// program still ends when asked to.
TEST_F(RotationTest, AStandardErrorNobodyReadsHoldsUpNoPass) {
  if (testsupport::CurrentBackend() != testsupport::Backend::kPg) {
    GTEST_SKIP() << "the log's stream is the same on every backend; PostgreSQL runs it faster";
  }
  constexpr int kServers = 300;  // a pass writes some 30 KB of lines
  constexpr int kPasses = 16;    // far more than the pipe and the log's queue hold
  for (int i = 1; i <= kServers; ++i) {
    const std::string name = "streaming-server-" + std::to_string(1000 + i) + "-of-the-site";
    site_.AddStreamingServer(name, site_.ServerFolder(name, true), kLongPeriod, "/x");
    site_.AddServRow(i, name, Now() - 1, "member", "old");
  }
  auto child = site_.Start();
  int ended = 0;
  for (int pass = 0; pass < kPasses; ++pass) {
    const double before = site_.ReadServ(kServers).times.AsDateTime();
    child->Signal(SIGUSR1);
    // Nothing reads the child's standard error meanwhile.
    if (WaitUntil([&] { return site_.ReadServ(kServers).times.AsDateTime() != before; },
                  seconds(20))) {
      ++ended;
    }
  }
  EXPECT_EQ(ended, kPasses);
  child->Signal(SIGTERM);
  EXPECT_EQ(child->Wait(seconds(20)), 0);
  const std::string err = child->Stderr();
  EXPECT_TRUE(std::regex_search(
      err, std::regex("\nkavrosync: [0-9]+ log lines dropped: standard error did not take them\n")))
      << err.substr(0, 2000);
  site_.ExpectNoSecretsIn(err);
}

TEST_F(RotationTest, AMissingCatalogueEndsTheProgramAtTheFirstTick) {
  std::filesystem::remove(site_.folder() + "/servers.asp");
  auto child = site_.Start();
  // No signal is sent either, so the missing catalogue is noticed only when the first tick starts
  // a pass; an exit before 4.5 s would mean that it was read earlier.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(child->Wait(seconds(20)), 1);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(4500));
  const std::string err = child->Stderr();
  EXPECT_TRUE(
      std::regex_search(err, std::regex("\nkavrosync: error 53: [^\n]*servers\\.asp[^\n]*\n$")))
      << err;
  // The program must not create the catalogue it could not find.
  EXPECT_FALSE(FileExists(site_.folder() + "/servers.asp"));
  site_.ExpectNoSecretsIn(child->Stdout() + err);
}

TEST_F(RotationTest, ASettingsFileThatCannotBeReadEndsTheProgramBeforeAnythingIsWritten) {
  const std::string real = site_.ServerFolder("real1", true);
  site_.AddStreamingServer("real1", real, kLongPeriod, "/x");
  const double last_change = Now() - 1;
  site_.AddServRow(1, "real1", last_change, "member", "old");
  // A folder in its place: unreadable for root as well.
  const std::string ini = site_.folder() + "/rotator.ini";
  std::filesystem::remove(ini);
  std::filesystem::create_directory(ini);

  auto child = site_.Start();
  // A pass is asked for at once, so the unchanged row and the missing member file below show that
  // the settings error comes before any writing.
  child->Signal(SIGUSR1);
  EXPECT_EQ(child->Wait(seconds(20)), 1);
  const std::string err = child->Stderr();
  const std::string line =
      "\nkavrosync: error 21: cannot read the settings file " + ini + ": Is a directory\n";
  // Only the end of the output is compared. If the output is shorter than the line, the
  // subtraction would wrap around and substr would throw, so the whole text is compared instead.
  EXPECT_EQ(err.size() >= line.size() ? err.substr(err.size() - line.size()) : err, line);
  EXPECT_FALSE(FileExists(real + "/users/member"));
  EXPECT_EQ(site_.ReadServ(1).times.AsDateTime(), last_change);
}

TEST_F(RotationTest, AnUnforcedPassLeavesServersThatAreNotDue) {
  // kavrosync runs a pass on every tick; the first comes 5 s after start.
  const std::string due = site_.ServerFolder("due", true);
  const std::string fresh = site_.ServerFolder("fresh", true);
  site_.AddStreamingServer("due", due, 1, "/x");  // 60.48 minutes
  site_.AddStreamingServer("fresh", fresh, 1, "/x");
  // 0.043 days are 61.92 minutes, just over the period of 60.48.
  site_.AddServRow(1, "due", Now() - 0.043, "member", "old");
  // 0.041 days are 59.04 minutes, just under the period. This server would come due 0.001 days, or
  // 86.4 s, later, so the test has to finish before then; the wait below is limited to 20 s.
  site_.AddServRow(2, "fresh", Now() - 0.041, "member", "old");
  // The file is put there beforehand so that a rewrite of it would show, not only its creation.
  const std::string fresh_file = "old;*;1\r\n/x;1;0;01/01/1970:08:00:00;0\r\n";
  WriteFile(fresh + "/users/member", fresh_file);

  auto child = site_.Start();
  const double start = Now();
  // No signal is sent, so the change can only come from a pass that found the server due.
  EXPECT_TRUE(WaitUntil([&] { return site_.ReadServ(1).servencryptpwd != "old"; }, seconds(20)))
      << child->Stderr();
  // No pass before the first tick.
  EXPECT_GE((Now() - start) * 86400, 4.5);
  child->Signal(SIGTERM);
  EXPECT_EQ(child->Wait(seconds(20)), 0);
  EXPECT_EQ(site_.ReadServ(2).servencryptpwd, "old");
  EXPECT_TRUE(FileExists(due + "/users/member"));
  EXPECT_EQ(ReadFile(fresh + "/users/member"), fresh_file);
}

}  // namespace
}  // namespace rotatortest
