// Passes of the window object in this process, against a real catalogue and central database,
// with a fixed clock and a fixed credential source: the due check, what is published, and what
// a writer that wrote nothing or failed leaves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "base/error.h"
#include "platform/codepage.h"
#include "rotator/kavro.h"
#include "stores/connection.h"
#include "stores/row_set.h"
#include "tests/support/process.h"
#include "tests/support/test_env.h"

namespace rotator {
namespace {

namespace fs = std::filesystem;
using testsupport::CurrentBackend;
using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::WriteFile;

constexpr const char* kHash = "qz0F1E2D3C4B5A69788796A5B4C3D2E1F0";

double At(int year, int month, int day, int hour, int minute, int second) {
  return base::SerialFromParts({year, month, day, hour, minute, second});
}

// The clock of every test: 2004-10-28 14:35:50, local.
double StartClock() {
  static const double clock = At(2004, 10, 28, 14, 35, 50);
  return clock;
}

class PublicationTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::SetAnsiCodePage("UTF-8");
    // With the SQLite backend the central database is the file zumeo in the working folder. The
    // driver manager pools connections by their string, and the program's string names no
    // folder: so every test of the process shares one working folder and one central file,
    // emptied between tests rather than made anew under pooled connections.
    static const std::string central_folder = [] {
      std::string folder = testsupport::ProcessDir() + "/central";
      fs::create_directories(folder);
      testsupport::ResetCentralDatabase(CurrentBackend(), folder);
      return folder;
    }();
    ASSERT_EQ(chdir(central_folder.c_str()), 0);
    Central().Execute("DELETE FROM serv");
    testsupport::CreateCatalogue(dir_.path() + "/servers.asp");
    WriteFile(dir_.path() + "/rotator.ini", std::string("[settings]\nFtpPasswordHash=") + kHash);
    Catalogue().Execute("INSERT INTO sqlip (sqlip, sqlpwd) VALUES (?, ?)",
                        {testsupport::CentralAddress(CurrentBackend()),
                         testsupport::CentralPassword(CurrentBackend())});
  }

  stores::Connection Catalogue() {
    return stores::Connection(testsupport::SqliteConnectionString(dir_.path() + "/servers.asp"));
  }
  stores::Connection Central() {
    return stores::Connection(testsupport::CentralConnectionString(CurrentBackend()));
  }

  std::string AddStreaming(const std::string& name, const base::Value& selectnum,
                           bool with_users = true) {
    std::string folder = dir_.path() + "/" + name;
    fs::create_directories(with_users ? folder + "/users" : folder);
    Catalogue().Execute(
        "INSERT INTO realserv (servname, servdizhi, selectnum, lepath) VALUES (?, ?, ?, ?)",
        {name, folder, selectnum, "/media"});
    return folder;
  }
  std::string AddFtp(const std::string& name, const base::Value& timenum, bool make_folder = true) {
    std::string folder = dir_.path() + "/" + name;
    if (make_folder) fs::create_directories(folder);
    Catalogue().Execute(
        "INSERT INTO serv_u (servname, servdizhi, shudu, ip, homedir, timeout, timenum, "
        "maxnrusers, SessionTimeOut) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {name, folder, 50, 2, "/films", 600, timenum, 100, 30});
    return folder;
  }
  void AddServ(int id, const std::string& name, double times) {
    Central().Execute(
        "INSERT INTO serv (id, servername, times, servencryptname, servencryptpwd) "
        "VALUES (?, ?, ?, ?, ?)",
        {id, name, base::Value::DateTime(times), "member", "old"});
  }
  struct Row {
    double times;
    std::string name;
    std::string pwd;
  };
  Row ReadServ(int id) {
    stores::Connection central = Central();
    stores::RowSet rows(central, "SELECT * FROM serv WHERE id = ?", {id},
                        stores::CursorKind::kStatic, stores::LockKind::kReadOnly);
    return {rows.Field("times").AsDateTime(), rows.Field("servencryptname").ToText(),
            rows.Field("servencryptpwd").ToText()};
  }

  // A form whose clock starts at StartClock() and advances `step_seconds` at every reading, and
  // whose credential numbers count up from 1234567890.
  kavro& Form(const char* build = "kavrosync", int step_seconds = 1) {
    clock_ = StartClock();
    step_ = step_seconds / 86400.0;
    form_ =
        std::make_unique<kavro>(BuildNamed(build), Environment{dir_.path(),
                                                               [this] {
                                                                 const double now = clock_;
                                                                 clock_ += step_;
                                                                 return now;
                                                               },
                                                               [this] { return next_number_++; },
                                                               {}});
    form_->Form_Load();
    return *form_;
  }

  testsupport::TempDir dir_;
  double clock_ = 0;
  double step_ = 0;
  int64_t next_number_ = 1234567890;
  std::unique_ptr<kavro> form_;
};

struct DueCase {
  const char* name;
  base::Value period;
  double times;
  bool renewed;
};

class DueCheckPassTest : public PublicationTest {
 protected:
  // One server per case, all in one pass.
  void Check(const std::vector<DueCase>& cases, bool forced) {
    int id = 0;
    for (const DueCase& c : cases) {
      AddStreaming(c.name, c.period);
      AddServ(++id, c.name, c.times);
    }
    kavro& form = Form("kavrosync", /*step_seconds=*/0);
    if (forced) {
      form.Command1_Click();
    } else {
      form.Timer1_Timer();
    }
    id = 0;
    for (const DueCase& c : cases) {
      EXPECT_EQ(ReadServ(++id).pwd != "old", c.renewed) << c.name;
      EXPECT_EQ(FileExists(dir_.path() + "/" + c.name + "/users/member"), c.renewed) << c.name;
    }
  }
};

TEST_F(DueCheckPassTest, TimedPass) {
  Check({{"half-a-day-period-24", 24, StartClock() - 0.5, false},
         {"half-a-day-period-11", 11, StartClock() - 0.5, true},
         {"null-period", base::Value::Null(), StartClock() - 100, false},
         {"period-0-a-second-ago", 0, StartClock() - 1.0 / 86400, true},
         {"period-0-changed-now", 0, StartClock(), false}},
        /*forced=*/false);
}

TEST_F(DueCheckPassTest, ForcedPass) {
  Check({{"half-a-day-period-24", 24, StartClock() - 0.5, true},
         {"null-period", base::Value::Null(), StartClock() - 100, true},
         {"changed-now", 0, StartClock(), false},
         {"changed-in-the-future", 0, StartClock() + 0.1, false}},
        /*forced=*/true);
}

TEST_F(PublicationTest, PublishesTheWrittenCredentialWithTheClockReadAfterTheWriter) {
  const std::string real = AddStreaming("real1", 1);
  const std::string ftp = AddFtp("ftp1", 1);
  AddServ(1, "real1", StartClock() - 1);
  AddServ(2, "ftp1", StartClock() - 1);

  Form().Command1_Click();

  // Streaming: one reading for the due check, then the reading stamped on the row.
  const Row streaming = ReadServ(1);
  EXPECT_EQ(streaming.pwd, "1234567890");
  EXPECT_EQ(streaming.name, "member");
  EXPECT_EQ(base::ShortDateTimeText(streaming.times), "2004-10-28 14:35:51");
  EXPECT_EQ(ReadFile(real + "/users/member"),
            "1234567890;*;1\r\n/media;1;0;01/01/1970:08:00:00;0\r\n");

  // FTP: the due check, the date, the hour and the minute, then the stamp. The forced pass
  // zeroed the period only: the account still lives timenum + 2 hours.
  const Row account = ReadServ(2);
  EXPECT_EQ(account.name, "kavro1234567891");
  EXPECT_EQ(account.pwd, "old");
  EXPECT_EQ(base::ShortDateTimeText(account.times), "2004-10-28 14:35:56");
  EXPECT_EQ(ReadFile(ftp + "/ServUDaemon.ini"),
            "[Domain1]\r\nUser1=kavro1234567891|1|1098956100\r\n"
            "[USER=kavro1234567891|1]\r\nPassword=" +
                std::string(kHash) +
                "\r\nHomeDir=/films\r\nRelPaths=1\r\nExpire=1098956100\r\n"
                "MaxUsersLoginPerIP=2\r\nSpeedLimitDown=51200\r\nTimeOut=600\r\n"
                "MaxNrUsers=100\r\nAccess1=/films|RP\r\n");
}

TEST_F(PublicationTest, AnAccountAlreadyRegisteredIsNeitherWrittenNorPublished) {
  const std::string ftp = AddFtp("ftp1", 1);
  const std::string seeded = "[Domain1]\r\nUser1=kavro1234567890|1|5\r\n";
  WriteFile(ftp + "/ServUDaemon.ini", seeded);
  AddServ(1, "ftp1", StartClock() - 1);

  Form().Command1_Click();

  EXPECT_EQ(ReadFile(ftp + "/ServUDaemon.ini"), seeded);
  const Row row = ReadServ(1);
  EXPECT_EQ(row.name, "member");
  EXPECT_EQ(row.times, StartClock() - 1);
}

TEST_F(PublicationTest, AFailedProfileWriteFailsThePassWithNothingPublished) {
  AddFtp("ftp-gone", 1, /*make_folder=*/false);
  AddServ(1, "ftp-gone", StartClock() - 1);
  kavro& form = Form();
  try {
    form.Command1_Click();
    FAIL() << "the pass went on";
  } catch (const base::Error& error) {
    EXPECT_EQ(error.number(), ENOENT);
    EXPECT_NE(error.description().find("ServUDaemon.ini"), std::string::npos);
  }
  const Row row = ReadServ(1);
  EXPECT_EQ(row.name, "member");
  EXPECT_EQ(row.times, StartClock() - 1);
}

TEST_F(PublicationTest, AMalformedPasswordHashFailsBeforeAnythingIsWritten) {
  const std::string ftp = AddFtp("ftp1", 1);
  AddServ(1, "ftp1", StartClock() - 1);
  WriteFile(dir_.path() + "/rotator.ini", "[settings]\nFtpPasswordHash=secret-but-malformed\n");
  kavro& form = Form();
  try {
    form.Command1_Click();
    FAIL() << "the pass went on";
  } catch (const base::Error& error) {
    EXPECT_EQ(error.number(), base::kInvalidSetting);
    EXPECT_EQ(error.description().find("secret-but-malformed"), std::string::npos);
  }
  EXPECT_FALSE(FileExists(ftp + "/ServUDaemon.ini"));
  EXPECT_EQ(ReadServ(1).name, "member");
}

// Expects the pass of `form` to fail with error `number`.
void ExpectPassFails(kavro& form, long number) {
  try {
    form.Command1_Click();
    ADD_FAILURE() << "the pass went on";
  } catch (const base::Error& error) {
    EXPECT_EQ(error.number(), number) << error.description();
  }
}

TEST_F(PublicationTest, ANullAccountSettingFailsTheServerBeforeAnythingIsWritten) {
  for (const char* column : {"shudu", "ip", "homedir", "timeout", "timenum", "maxnrusers"}) {
    SCOPED_TRACE(column);
    Catalogue().Execute("DELETE FROM serv_u");
    Central().Execute("DELETE FROM serv");
    const std::string ftp = AddFtp("ftp1", 1);
    Catalogue().Execute(std::string("UPDATE serv_u SET ") + column + " = NULL");
    AddServ(1, "ftp1", StartClock() - 1);
    ExpectPassFails(Form(), base::kInvalidUseOfNull);
    EXPECT_FALSE(FileExists(ftp + "/ServUDaemon.ini"));
    EXPECT_EQ(ReadServ(1).name, "member");
  }
}

TEST_F(PublicationTest, AnFtpCatalogueWithoutSessionTimeOutFailsTheFirstDueServer) {
  const std::string ftp = AddFtp("ftp1", 1);
  Catalogue().Execute("ALTER TABLE serv_u DROP COLUMN SessionTimeOut");
  AddServ(1, "ftp1", StartClock() - 1);
  ExpectPassFails(Form(), base::kItemNotFound);
  EXPECT_FALSE(FileExists(ftp + "/ServUDaemon.ini"));
}

TEST_F(PublicationTest, ACatalogueWithoutCentralRowFailsAtTheFirstRead) {
  const std::string real = AddStreaming("real1", 1);
  AddServ(1, "real1", StartClock() - 1);
  Catalogue().Execute("DELETE FROM sqlip");
  ExpectPassFails(Form(), base::kNoCurrentRow);
  EXPECT_FALSE(FileExists(real + "/users/member"));
  EXPECT_EQ(ReadServ(1).pwd, "old");
}

TEST_F(PublicationTest, OnlyTheFirstCentralRowCounts) {
  AddStreaming("real1", 1);
  AddServ(1, "real1", StartClock() - 1);
  Catalogue().Execute("INSERT INTO sqlip (sqlip, sqlpwd) VALUES (?, ?)",
                      {"unreachable.invalid", "wrong"});
  Form().Command1_Click();
  EXPECT_EQ(ReadServ(1).pwd, "1234567890");
}

TEST_F(PublicationTest, ServerNamesAreBoundNotSpliced) {
  const std::string real = AddStreaming("o'brien", 1);
  const std::string ftp = AddFtp("it's", 1);
  AddServ(1, "o'brien", StartClock() - 1);
  AddServ(2, "it's", StartClock() - 1);
  Form().Command1_Click();
  EXPECT_EQ(ReadServ(1).pwd, "1234567890");
  EXPECT_EQ(ReadServ(2).name, "kavro1234567891");
  EXPECT_TRUE(FileExists(ftp + "/ServUDaemon.ini"));
}

TEST_F(PublicationTest, CentralAddressIsQuotedInTheConnectionString) {
  if (CurrentBackend() != testsupport::Backend::kSqlite) {
    GTEST_SKIP() << "needs a driver that ignores the server";
  }
  // The SQLite driver parses the string without regard to braces, so only a harmless ';' shows
  // here; that a braced value cannot add keywords is the drivers' part (psqlODBC, SQL Server).
  Catalogue().Execute("UPDATE sqlip SET sqlip = ?, sqlpwd = ?", {"host;x", "pw"});
  AddStreaming("real1", 1);
  AddServ(1, "real1", StartClock() - 1);
  kavro& form = Form();
  form.Command1_Click();
  EXPECT_EQ(form.centralconn.ToText(),
            "driver={SQL Server};server={host;x};uid=sa;pwd=pw;database=zumeo;");
  EXPECT_EQ(ReadServ(1).pwd, "1234567890");
}

TEST_F(PublicationTest, ServiceBuildRenewsEveryListedServerEveryPass) {
  const std::string ftp = AddFtp("ftp1", 40);
  AddServ(1, "ftp1", StartClock() + 10);  // a last change in the future
  kavro& form = Form("kavrosvc");
  form.Timer1_Timer();
  form.NTService1_Event();
  const std::string ini = ReadFile(ftp + "/ServUDaemon.ini");
  // Three hours whatever timenum says; the second account takes the next free slot.
  EXPECT_NE(ini.find("\r\nUser1=kavro1234567890|1|1098956100\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("\r\nUser2=kavro1234567891|1|1098956100\r\n"), std::string::npos) << ini;
  EXPECT_EQ(ReadServ(1).name, "kavro1234567891");
}

}  // namespace
}  // namespace rotator
