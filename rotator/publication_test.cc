// Passes of the window object in this process, against a real catalogue and central database,
// with a fixed clock and a fixed credential source: the due check, what is published, and what
// a writer that wrote nothing or failed leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <limits>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/datetime.h"
#include "base/error.h"
#include "platform/files/codepage.h"
#include "platform/files/file_path.h"
#include "platform/files/folder_lock.h"
#include "platform/files/profile.h"
#include "rotator/failure_scope.h"
#include "rotator/ftp_account.h"
#include "rotator/kavro.h"
#include "rotator/pass_log.h"
#include "stores/connection.h"
#include "stores/row_set.h"
#include "tests/support/folder_lock_holder.h"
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
    fs::current_path(testsupport::PathOf(testsupport::CentralFolder()));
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
  void AddServ(int id, const std::string& name, double times,
               const std::string& account = "member") {
    AddServ(id, name, base::Value::DateTime(times), account);
  }
  void AddServ(int id, const std::string& name, const base::Value& times,
               const std::string& account = "member") {
    Central().Execute(
        "INSERT INTO serv (id, servername, times, servencryptname, servencryptpwd) "
        "VALUES (?, ?, ?, ?, ?)",
        {id, name, times, account, "old"});
  }
  struct Row {
    double times;  // -1 for Null
    std::string name;
    std::string pwd;
  };
  Row ReadServ(int id) {
    stores::Connection central = Central();
    stores::RowSet rows(central, "SELECT * FROM serv WHERE id = ?", {id},
                        stores::CursorKind::kStatic, stores::LockKind::kReadOnly);
    const base::Value times = rows.Field("times");
    return {times.IsNull() ? -1 : times.AsDateTime(), rows.Field("servencryptname").ToText(),
            rows.Field("servencryptpwd").ToText()};
  }

  // A form whose clock starts at `start` and advances `step_seconds` at every reading, whose
  // credential numbers count up from 1234567890, and whose passes call step_hook_ at each step.
  kavro& Form(const char* build = "kavrosync", int step_seconds = 1, double start = StartClock()) {
    clock_ = start;
    step_ = step_seconds / 86400.0;
    Environment environment;
    environment.program_folder = dir_.path();
    environment.clock = [this] {
      const double now = clock_;
      clock_ += step_;
      return now;
    };
    environment.credential_number = [this] { return next_number_++; };
    environment.step = [this](PassStep step) {
      if (step_hook_) step_hook_(step);
    };
    environment.log = [this](platform::Priority priority, const std::string& line) {
      log_.push_back(std::to_string(static_cast<int>(priority)) + " " + line);
    };
    environment.pass_ended = [this](const PassCounts& counts) { passes_.push_back(counts); };
    environment.pass_failed = [this](const std::exception&) { ++failed_passes_; };
    environment.central.timeout = central_timeout_;
    environment.folder_lock_patience = folder_lock_patience_;
    form_ = std::make_unique<kavro>(BuildNamed(build), std::move(environment));
    form_->Form_Load();
    return *form_;
  }

  // A forced pass (the operator's button) or a timed one.
  static void Pass(kavro& form, bool forced) {
    if (forced) {
      form.Command1_Click();
    } else {
      form.Timer1_Timer();
    }
  }

  // The streaming server's user file for account "member", holding `password`.
  void SeedUserFile(const std::string& folder, const std::string& password) {
    WriteFile(folder + "/users/member", password + ";*;1\r\n/media;1;0;01/01/1970:08:00:00;0\r\n");
  }

  // The pass log's error lines ("3 <program>: error ...").
  std::vector<std::string> ErrorLines() const {
    std::vector<std::string> errors;
    for (const std::string& line : log_) {
      if (line.rfind("3 ", 0) == 0) errors.push_back(line);
    }
    return errors;
  }

  // Expects a pass of `form` (forced) to fail one server with error `number` and go on to its
  // end; returns the failure's description, which names the server.
  std::string ExpectServerFails(kavro& form, long number) {
    log_.clear();
    passes_.clear();
    EXPECT_NO_THROW(form.Command1_Click());
    const std::vector<std::string> errors = ErrorLines();
    EXPECT_EQ(errors.size(), 1u) << testing::PrintToString(log_);
    EXPECT_EQ(passes_.size(), 1u) << "the pass did not end";
    if (!passes_.empty()) {
      EXPECT_EQ(passes_.back().failed, 1);
    }
    const std::string start = "3 kavrosync: error " + std::to_string(number) + ": ";
    if (errors.empty() || errors[0].rfind(start, 0) != 0) {
      ADD_FAILURE() << "no error " << number << " in " << testing::PrintToString(log_);
      return "";
    }
    return errors[0].substr(start.size());
  }

  // Expects a pass of `form` (forced) to fail with error `number` in a way that ends the program
  // (its settings, catalogue or sqlip row unusable); returns the failure's description.
  static std::string ExpectProgramEnds(kavro& form, long number) {
    try {
      form.Command1_Click();
      ADD_FAILURE() << "the pass went on";
    } catch (const SettingsFailure& error) {
      EXPECT_EQ(error.number(), number) << error.description();
      return error.description();
    }
    return "";
  }

  testsupport::TempDir dir_;
  double clock_ = 0;
  double step_ = 0;
  int64_t next_number_ = 1234567890;
  std::function<void(PassStep)> step_hook_;
  std::unique_ptr<kavro> form_;
  std::vector<std::string> log_;  // "<priority> <line>"
  std::chrono::seconds central_timeout_{30};
  std::chrono::milliseconds folder_lock_patience_{kDefaultFolderLockPatience};
  std::vector<PassCounts> passes_;
  int failed_passes_ = 0;
};

struct DueCase {
  const char* name;
  base::Value period;
  base::Value times;
  bool renewed;
};

class DueCheckPassTest : public PublicationTest {
 protected:
  // One server per case, all in one pass; every user file holds the published password.
  void Check(const std::vector<DueCase>& cases, bool forced) {
    int id = 0;
    for (const DueCase& c : cases) {
      SeedUserFile(AddStreaming(c.name, c.period), "old");
      AddServ(++id, c.name, c.times);
    }
    Pass(Form("kavrosync", /*step_seconds=*/0), forced);
    id = 0;
    for (const DueCase& c : cases) {
      EXPECT_EQ(ReadServ(++id).pwd != "old", c.renewed) << c.name;
      const std::string file = ReadFile(dir_.path() + "/" + c.name + "/users/member");
      EXPECT_EQ(file.rfind("old;", 0) != 0, c.renewed) << c.name;
    }
  }
};

base::Value Times(double serial) { return base::Value::DateTime(serial); }

TEST_F(DueCheckPassTest, TimedPass) {
  Check({{"half-a-day-period-24", 24, Times(StartClock() - 0.5), false},
         {"half-a-day-period-11", 11, Times(StartClock() - 0.5), true},
         {"null-period", base::Value::Null(), Times(StartClock() - 100), false},
         {"period-0-a-second-ago", 0, Times(StartClock() - 1.0 / 86400), true},
         {"period-0-changed-now", 0, Times(StartClock()), false},
         // A row the site has just made, never changed.
         {"never-changed", 24, base::Value::Null(), true},
         {"never-changed-null-period", base::Value::Null(), base::Value::Null(), true}},
        /*forced=*/false);
}

TEST_F(DueCheckPassTest, ForcedPass) {
  Check({{"half-a-day-period-24", 24, Times(StartClock() - 0.5), true},
         {"null-period", base::Value::Null(), Times(StartClock() - 100), true},
         {"changed-now", 0, Times(StartClock()), false},
         {"changed-in-the-future", 0, Times(StartClock() + 0.1), false},
         {"never-changed", 24, base::Value::Null(), true}},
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

  // FTP: the due check, the one reading for the expiry, then the stamp. The forced pass zeroed
  // the period only: the account still lives timenum + 2 hours.
  const Row account = ReadServ(2);
  EXPECT_EQ(account.name, "kavro1234567891");
  EXPECT_EQ(account.pwd, "old");
  EXPECT_EQ(base::ShortDateTimeText(account.times), "2004-10-28 14:35:54");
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

TEST_F(PublicationTest, AFailedProfileWriteFailsTheServerWithNothingPublished) {
  AddFtp("ftp-gone", 1, /*make_folder=*/false);
  AddServ(1, "ftp-gone", StartClock() - 1);
  const std::string description = ExpectServerFails(Form(), ENOENT);
  EXPECT_NE(description.find("FTP server ftp-gone: cannot lock the folder of " + dir_.path() +
                             "/ftp-gone" + platform::kPathSeparator + "ServUDaemon.ini"),
            std::string::npos)
      << description;
  const Row row = ReadServ(1);
  EXPECT_EQ(row.name, "member");
  EXPECT_EQ(row.times, StartClock() - 1);
}

TEST_F(PublicationTest, AMalformedPasswordHashFailsBeforeAnythingIsWritten) {
  const std::string ftp = AddFtp("ftp1", 1);
  AddServ(1, "ftp1", StartClock() - 1);
  WriteFile(dir_.path() + "/rotator.ini", "[settings]\nFtpPasswordHash=secret-but-malformed\n");
  // The setting is the program's own: a failure that ends the program.
  const std::string description = ExpectProgramEnds(Form(), base::kInvalidSetting);
  EXPECT_EQ(description.find("secret-but-malformed"), std::string::npos);
  EXPECT_FALSE(FileExists(ftp + "/ServUDaemon.ini"));
  EXPECT_EQ(ReadServ(1).name, "member");
}

TEST_F(PublicationTest, ANullAccountSettingFailsTheServerBeforeAnythingIsWritten) {
  for (const char* column : {"shudu", "ip", "homedir", "timeout", "timenum", "maxnrusers"}) {
    SCOPED_TRACE(column);
    Catalogue().Execute("DELETE FROM serv_u");
    Central().Execute("DELETE FROM serv");
    const std::string ftp = AddFtp("ftp1", 1);
    Catalogue().Execute(std::string("UPDATE serv_u SET ") + column + " = NULL");
    AddServ(1, "ftp1", StartClock() - 1);
    EXPECT_EQ(
        ExpectServerFails(Form(), base::kInvalidUseOfNull),
        std::string("FTP server ftp1: column ") + column + " of serv_u in servers.asp is Null");
    EXPECT_FALSE(FileExists(ftp + "/ServUDaemon.ini"));
    EXPECT_EQ(ReadServ(1).name, "member");
  }
}

TEST_F(PublicationTest, AnFtpCatalogueWithoutSessionTimeOutFailsTheFirstDueServer) {
  const std::string ftp = AddFtp("ftp1", 1);
  Catalogue().Execute("ALTER TABLE serv_u DROP COLUMN SessionTimeOut");
  AddServ(1, "ftp1", StartClock() - 1);
  ExpectServerFails(Form(), base::kItemNotFound);
  EXPECT_FALSE(FileExists(ftp + "/ServUDaemon.ini"));
}

TEST_F(PublicationTest, ACatalogueWithoutCentralRowEndsTheProgramAtTheFirstRead) {
  const std::string real = AddStreaming("real1", 1);
  AddServ(1, "real1", StartClock() - 1);
  Catalogue().Execute("DELETE FROM sqlip");
  ExpectProgramEnds(Form(), base::kNoCurrentRow);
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

// A streaming server whose file does not hold the published password is due whatever its times,
// so that a pass stopped between the file and the row, or a failed publication, heals.
struct HealCase {
  const char* name;
  bool forced;
  double times;
  const char* file;  // the user file's first line; nullptr: no file
  bool renewed;
};

TEST_F(PublicationTest, AStreamingServerWhoseFileDoesNotHoldThePublishedPasswordIsDue) {
  const double recent = StartClock() - 0.01;  // period 100 is 4.2 days: not due by its times
  const double future = StartClock() + 1;
  const HealCase cases[] = {
      {"holds-it", false, recent, "old;*;1", false},
      {"holds-another", false, recent, "other;*;1", true},
      {"holds-a-longer-one", false, recent, "older;*;1", true},
      {"no-file", false, recent, nullptr, true},
      {"future-holds-another", false, future, "other;*;1", true},
      {"forced-future-holds-another", true, future, "other;*;1", true},
      {"forced-future-holds-it", true, future, "old;*;1", false},
  };
  for (const bool forced : {false, true}) {
    SCOPED_TRACE(forced ? "forced pass" : "timed pass");
    Catalogue().Execute("DELETE FROM realserv");
    Central().Execute("DELETE FROM serv");
    int id = 0;
    for (const HealCase& c : cases) {
      if (c.forced != forced) continue;
      const std::string folder = AddStreaming(c.name, 100);
      fs::remove(folder + "/users/member");
      if (c.file) WriteFile(folder + "/users/member", std::string(c.file) + "\r\n/media\r\n");
      AddServ(++id, c.name, c.times);
    }
    Pass(Form("kavrosync", /*step_seconds=*/0), forced);
    id = 0;
    for (const HealCase& c : cases) {
      if (c.forced != forced) continue;
      const Row row = ReadServ(++id);
      EXPECT_EQ(row.pwd != "old", c.renewed) << c.name;
      if (c.renewed) {
        EXPECT_EQ(ReadFile(dir_.path() + "/" + c.name + "/users/member").rfind(row.pwd + ";", 0),
                  0u)
            << c.name;
      }
    }
  }
}

// A pass stopped at any step (as a crash there would stop it) leaves every published credential
// working once the next pass, a timed one that finds nothing due by its times, has run.
TEST_F(PublicationTest, APassStoppedAtAnyStepIsHealedByTheNextPass) {
  struct Crash {};
  struct CrashCase {
    const char* server;
    PassStep step;
  } cases[] = {
      {"real1", PassStep::kServerWritten}, {"real1", PassStep::kServRowSet},
      {"real1", PassStep::kServRowStored}, {"ftp1", PassStep::kSlotChosen},
      {"ftp1", PassStep::kServerWritten},  {"ftp1", PassStep::kServRowSet},
      {"ftp1", PassStep::kServRowStored},
  };
  const std::string published_account = "kavro1000000001";
  const std::string seeded_ini = "[Domain1]\r\nUser1=" + published_account +
                                 "|1|2000000000\r\n[USER=" + published_account +
                                 "|1]\r\nPassword=" + kHash + "\r\n";
  for (const CrashCase& c : cases) {
    SCOPED_TRACE(std::string(c.server) + " step " + std::to_string(static_cast<int>(c.step)));
    Catalogue().Execute("DELETE FROM realserv");
    Catalogue().Execute("DELETE FROM serv_u");
    Central().Execute("DELETE FROM serv");
    const std::string real = AddStreaming("real1", 100);
    SeedUserFile(real, "old");
    const std::string ftp = AddFtp("ftp1", 100);
    WriteFile(ftp + "/ServUDaemon.ini", seeded_ini);
    AddServ(1, "real1", StartClock() - 1);
    AddServ(2, "ftp1", StartClock() - 1, published_account);

    kavro& crashing = Form();
    step_hook_ = [&](PassStep step) {
      if (step == c.step && crashing.curname.ToText() == c.server) throw Crash{};
    };
    EXPECT_THROW(crashing.Command1_Click(), Crash);
    step_hook_ = nullptr;

    // The program started again a minute later.
    Form("kavrosync", 1, StartClock() + 60.0 / 86400).Timer1_Timer();

    const Row streaming = ReadServ(1);
    EXPECT_EQ(ReadFile(real + "/users/member").rfind(streaming.pwd + ";*;1\r\n", 0), 0u)
        << "published " << streaming.pwd;
    const Row account = ReadServ(2);
    const std::string ini = ReadFile(ftp + "/ServUDaemon.ini");
    EXPECT_TRUE(std::regex_search(ini, std::regex("\r\nUser[0-9]+=" + account.name + "\\|1\\|")))
        << account.name << "\n"
        << ini;
    EXPECT_NE(ini.find("[USER=" + account.name + "|1]\r\nPassword=" + kHash + "\r\n"),
              std::string::npos)
        << ini;
  }
}

TEST_F(PublicationTest, TheStreamingWriterWaitsForTheLockOfTheUsersFolder) {
  const std::string real = AddStreaming("real1", 1);
  AddServ(1, "real1", StartClock() - 1);
  kavro& form = Form();
  std::future<void> pass;
  {
    // As another writer of ours would hold it, in this process or another.
    const platform::FolderLock held(real + "/users/member");
    ASSERT_FALSE(held.failure()) << held.failure()->description();
    pass = std::async(std::launch::async, [&] { form.Command1_Click(); });
    EXPECT_EQ(pass.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    EXPECT_FALSE(FileExists(real + "/users/member"));
  }
  pass.get();
  EXPECT_EQ(ReadServ(1).pwd, "1234567890");
}

TEST_F(PublicationTest, ASlotTakenBetweenTheSearchAndTheWriteGoesToTheNextFreeOne) {
  const std::string ftp = AddFtp("ftp1", 1);
  AddServ(1, "ftp1", StartClock() - 1);
  const std::string ini = ftp + "/ServUDaemon.ini";
  step_hook_ = [&](PassStep step) {
    // A writer that takes no lock, such as the FTP server itself; once.
    if (step == PassStep::kSlotChosen && !FileExists(ini)) {
      ASSERT_NE(
          platform::WritePrivateProfileStringA("Domain1", "User1", "outsider|1|0", ini.c_str()), 0);
    }
  };
  Form().Command1_Click();
  const std::string file = ReadFile(ini);
  EXPECT_NE(file.find("\r\nUser1=outsider|1|0\r\nUser2=kavro1234567890|1|"), std::string::npos)
      << file;
  EXPECT_EQ(ReadServ(1).name, "kavro1234567890");
}

TEST_F(PublicationTest, RegistrationsTheCodePageCannotReadAreTakenSlots) {
  struct Case {
    const char* code_page;
    std::string registration;
  } cases[] = {
      {"UTF-8", "\xD5\xC5\xC8\xFD|1|0"},  // a hand-made account in GBK
      {"CP936", "\xFF|1|0"},              // no character of GBK
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code_page);
    Catalogue().Execute("DELETE FROM serv_u");
    Central().Execute("DELETE FROM serv");
    platform::SetAnsiCodePage(c.code_page);
    const std::string ftp = AddFtp("ftp1", 1);
    WriteFile(ftp + "/ServUDaemon.ini", "[Domain1]\r\nUser1=" + c.registration + "\r\n");
    AddServ(1, "ftp1", StartClock() - 1);
    Form().Command1_Click();
    const std::string ini = ReadFile(ftp + "/ServUDaemon.ini");
    EXPECT_EQ(
        ini.rfind("[Domain1]\r\nUser1=" + c.registration + "\r\nUser2=" + ReadServ(1).name + "|1|",
                  0),
        0u)
        << ini;
  }
  platform::SetAnsiCodePage("UTF-8");
}

TEST_F(PublicationTest, AFullFileGivesUpTheFirstRegistrationThatHasExpired) {
  const std::string ftp = AddFtp("ftp1", 1);
  AddServ(1, "ftp1", StartClock() - 1);
  // The clock reads 2004-10-28 14:35:50 at UTC+8: Unix 1098945350.
  const std::vector<std::string> first = {
      "site1|1|0",                     // never expires: the site's own accounts
      "site2|1|",                      // nor without an expiry
      "site3|1|abc",                   // nor with one that is not a number
      "kavro1000000004|1|1098999999",  // still valid
      "kavro1000000005|1|1098945000",  // expired: the one given up
      "kavro1000000006|1|1098945001",  // expired too, but later in the file
  };
  std::string seeded = "[Domain1]\r\n";
  for (int n = 1; n <= kLastSlot; ++n) {
    const std::string value =
        n <= static_cast<int>(first.size()) ? first[n - 1] : "site" + std::to_string(n) + "|1|0";
    seeded += "User" + std::to_string(n) + "=" + value + "\r\n";
  }
  const std::string old_section =
      "[USER=kavro1000000005|1]\r\nPassword=old\r\nExpire=1098945000\r\n";
  seeded += old_section;
  WriteFile(ftp + "/ServUDaemon.ini", seeded);

  Form().Command1_Click();

  std::string expected = seeded;
  const std::string given_up = "User5=kavro1000000005|1|1098945000\r\n";
  expected.replace(expected.find(given_up), given_up.size(),
                   "User5=kavro1234567890|1|1098956100\r\n");
  // The old account's own section goes with its registration; the new one is added.
  expected.erase(expected.find(old_section), old_section.size());
  const std::string ini = ReadFile(ftp + "/ServUDaemon.ini");
  EXPECT_EQ(ini.substr(0, expected.size()), expected);
  EXPECT_EQ(ini.find("[USER=kavro1234567890|1]"), expected.size());
  EXPECT_EQ(ReadServ(1).name, "kavro1234567890");
}

// Every write of the file also removes the sections of accounts of ours that have expired and
// that no registration names; every other byte stays as it was.
TEST_F(PublicationTest, AWriteRemovesExpiredAccountsOfOursThatNoSlotNamesAndKeepsAllElse) {
  const std::string ftp = AddFtp("ftp1", 1);
  AddServ(1, "ftp1", StartClock() - 1);
  // The clock reads 2004-10-28 14:35:50 at UTC+8: Unix 1098945350.
  const std::string head =
      "; the site's own notes\r\n"
      "[GLOBAL]\r\nVersion=6.0.0.2\r\n\r\n"
      "[Domain1]\r\nUser1=site1|1|0\r\nUser2=kavro1000000002|1|1098900000\r\n"
      "Foreign=keep me\r\n";
  const std::string rest = "[USER=site1|1]\r\nPassword=xx\r\nExpire=1\r\n";
  const std::string gone =  // expired, and its slot went to another account long ago
      "[USER=kavro1000000001|1]\r\nPassword=old\r\nExpire=1098900000\r\n; its note\r\n";
  const std::string tail =
      "[USER=kavro1000000002|1]\r\nExpire=1098900000\r\n"  // expired, but User2 names it
      "[USER=kavro1000000003|1]\r\nExpire=1098999999\r\n"  // no slot names it, but valid
      "[USER=kavro1000000004|1]\r\nPassword=no expiry\r\n"
      "[user=kavro1000000005|1]\r\nExpire=1\r\n"  // not spelt as ours
      "; the end\r\n";
  WriteFile(ftp + "/ServUDaemon.ini", head + rest + gone + tail);

  Form().Command1_Click();

  const std::string account = "kavro1234567890";
  EXPECT_EQ(ReadServ(1).name, account);
  EXPECT_EQ(ReadFile(ftp + "/ServUDaemon.ini"),
            head + "User3=" + account + "|1|1098956100\r\n" + rest + tail + "[USER=" + account +
                "|1]\r\nPassword=" + kHash +
                "\r\nHomeDir=/films\r\nRelPaths=1\r\nExpire=1098956100\r\n"
                "MaxUsersLoginPerIP=2\r\nSpeedLimitDown=51200\r\nTimeOut=600\r\n"
                "MaxNrUsers=100\r\nAccess1=/films|RP\r\n");
}

// The service build renews its FTP server on every pass; with each write removing the accounts
// of ours that expired and lost their slot, the file stops growing once the first accounts
// expire (three hours), however long the program runs. The site's own accounts hold all but a
// few slots, so that the slots run out at once: from then on the new accounts take the slot of
// one that expired, or the last slot.
//
// Some five minutes a pass (the clock moves at every reading): 120 passes are ten hours. Under
// Wine every key the slot search reads costs the catalogue's query and the file's status check
// through Wine's server, some 3 ms, and the search reads thousands a pass: there four free slots
// and an hour a pass, 16 passes, show the same.
TEST_F(PublicationTest, TheFileOfAnFtpServerRenewedEveryPassStaysBounded) {
#ifdef _WIN32
  constexpr int kFreeSlots = 4;
  constexpr int kStepSeconds = 1200;
  constexpr int kPasses = 16;
#else
  constexpr int kFreeSlots = 10;
  constexpr int kStepSeconds = 100;
  constexpr int kPasses = 120;
#endif
  const std::string ftp = AddFtp("ftp1", 1);
  AddServ(1, "ftp1", StartClock() - 1);
  std::string foreign = "[GLOBAL]\r\nVersion=6.0.0.2\r\n[Domain1]\r\n";
  for (int n = 1; n <= kLastSlot - kFreeSlots; ++n) {
    foreign += "User" + std::to_string(n) + "=site" + std::to_string(n) + "|1|0\r\n";
  }
  const std::string own_section = "[USER=site1|1]\r\nExpire=1\r\n";
  WriteFile(ftp + "/ServUDaemon.ini", foreign + own_section);
  kavro& form = Form("kavrosvc", kStepSeconds);
  std::vector<size_t> sizes;
  for (int pass = 1; pass <= kPasses; ++pass) {
    form.Timer1_Timer();
    sizes.push_back(fs::file_size(ftp + "/ServUDaemon.ini"));
  }
  const std::string ini = ReadFile(ftp + "/ServUDaemon.ini");
  const size_t halfway = sizes[kPasses / 2 - 1];
  EXPECT_LT(static_cast<double>(sizes.back()), 1.05 * static_cast<double>(halfway))
      << halfway << " bytes, then " << sizes.back();
  EXPECT_EQ(ini.rfind(foreign, 0), 0u);
  EXPECT_NE(ini.find(own_section), std::string::npos);
  // Every registered account of ours has its section; the sections of ours beyond those are of
  // accounts still valid, which are far fewer than the passes.
  const std::regex registration("\r\nUser[0-9]+=(kavro[0-9]{10})\\|1\\|");
  std::set<std::string> registered;
  for (std::sregex_iterator it(ini.begin(), ini.end(), registration), end; it != end; ++it) {
    registered.insert((*it)[1]);
  }
  const std::regex section("\\[USER=(kavro[0-9]{10})\\|1\\]");
  std::set<std::string> sectioned;
  for (std::sregex_iterator it(ini.begin(), ini.end(), section), end; it != end; ++it) {
    sectioned.insert((*it)[1]);
  }
  EXPECT_TRUE(
      std::includes(sectioned.begin(), sectioned.end(), registered.begin(), registered.end()));
  EXPECT_LT(sectioned.size(), static_cast<size_t>(kPasses / 2));
  EXPECT_EQ(passes_.size(), static_cast<size_t>(kPasses));
}

// Values a server's files cannot be made from: the server fails with one description naming
// the server, the table and the column, and nothing is written or published for it.
TEST_F(PublicationTest, ValuesThatCannotMakeTheServersFilesFailTheServer) {
  struct Case {
    const char* what;
    bool streaming;
    bool catalogue;  // the table changed: the catalogue's, or serv
    const char* sql;
    base::Value value;
    const char* code_page;
    long number;
    const char* description;
    bool sqlite_only = false;
  } cases[] = {
      {"empty account", true, false, "UPDATE serv SET servencryptname = ?", "", "UTF-8",
       base::kBadFileName, "streaming server real1: column servencryptname of serv is empty"},
      {"Null account", true, false, "UPDATE serv SET servencryptname = ?", base::Value::Null(),
       "UTF-8", base::kBadFileName,
       "streaming server real1: column servencryptname of serv is Null"},
      {"dot", true, false, "UPDATE serv SET servencryptname = ?", ".", "UTF-8", base::kBadFileName,
       "streaming server real1: column servencryptname of serv is \".\" or"},
      {"dot dot", true, false, "UPDATE serv SET servencryptname = ?", "..", "UTF-8",
       base::kBadFileName, "streaming server real1: column servencryptname of serv is \".\" or"},
      {"climbing out", true, false, "UPDATE serv SET servencryptname = ?",
       "../../victim/important.conf", "UTF-8", base::kBadFileName,
       "streaming server real1: column servencryptname of serv holds a \"/\""},
      {"backslash", true, false, "UPDATE serv SET servencryptname = ?", "a\\b", "UTF-8",
       base::kBadFileName, "streaming server real1: column servencryptname of serv holds a \"/\""},
      {"empty streaming folder", true, true, "UPDATE realserv SET servdizhi = ?", "", "UTF-8",
       base::kBadFileName,
       "streaming server real1: column servdizhi of realserv in servers.asp is empty"},
      {"Null streaming folder", true, true, "UPDATE realserv SET servdizhi = ?",
       base::Value::Null(), "UTF-8", base::kBadFileName,
       "streaming server real1: column servdizhi of realserv in servers.asp is Null"},
      {"line break in lepath", true, true, "UPDATE realserv SET lepath = ?", "/media\r\n/other",
       "UTF-8", base::kInvalidSetting,
       "streaming server real1: column lepath of realserv in servers.asp holds a line break"},
      {"lepath beyond the code page", true, true, "UPDATE realserv SET lepath = ?",
       "/电影\U0001F600", "CP936", base::kTypeMismatch,
       "streaming server real1: column lepath of realserv in servers.asp: a character cannot be "
       "represented in code page CP936"},
      {"malformed times", true, false, "UPDATE serv SET times = ?", "yesterday", "UTF-8",
       base::kTypeMismatch, "streaming server real1: column times of serv is not a date-time",
       /*sqlite_only=*/true},
      {"empty FTP folder", false, true, "UPDATE serv_u SET servdizhi = ?", "", "UTF-8",
       base::kBadFileName, "FTP server ftp1: column servdizhi of serv_u in servers.asp is empty"},
      {"Null FTP folder", false, true, "UPDATE serv_u SET servdizhi = ?", base::Value::Null(),
       "UTF-8", base::kBadFileName,
       "FTP server ftp1: column servdizhi of serv_u in servers.asp is Null"},
      {"line break in homedir", false, true, "UPDATE serv_u SET homedir = ?", "/films\n/other",
       "UTF-8", base::kInvalidSetting,
       "FTP server ftp1: column homedir of serv_u in servers.asp holds a line break"},
      {"text in selectnum", true, true, "UPDATE realserv SET selectnum = ?", "abc", "UTF-8",
       base::kTypeMismatch,
       "streaming server real1: column selectnum of realserv in servers.asp is not a number"},
      {"text in timenum", false, true, "UPDATE serv_u SET timenum = ?", "abc", "UTF-8",
       base::kTypeMismatch,
       "FTP server ftp1: column timenum of serv_u in servers.asp is not a number"},
      {"text in shudu", false, true, "UPDATE serv_u SET shudu = ?", "abc", "UTF-8",
       base::kTypeMismatch,
       "FTP server ftp1: column shudu of serv_u in servers.asp is not a number"},
      {"text in ip", false, true, "UPDATE serv_u SET ip = ?", "abc", "UTF-8", base::kTypeMismatch,
       "FTP server ftp1: column ip of serv_u in servers.asp is not a number"},
      {"a fraction in selectnum", true, true, "UPDATE realserv SET selectnum = ?", 0.5, "UTF-8",
       base::kTypeMismatch,
       "streaming server real1: column selectnum of realserv in servers.asp is not a whole "
       "number"},
      {"1e300 in selectnum", true, true, "UPDATE realserv SET selectnum = ?", 1e300, "UTF-8",
       base::kTypeMismatch,
       "streaming server real1: column selectnum of realserv in servers.asp is beyond the whole "
       "numbers -2147483648 to 2147483647"},
      {"1e19 in timenum", false, true, "UPDATE serv_u SET timenum = ?", 1e19, "UTF-8",
       base::kTypeMismatch,
       "FTP server ftp1: column timenum of serv_u in servers.asp is beyond the whole numbers "
       "-2147483648 to 2147483647"},
      {"a fraction in timenum", false, true, "UPDATE serv_u SET timenum = ?", 2.5, "UTF-8",
       base::kTypeMismatch,
       "FTP server ftp1: column timenum of serv_u in servers.asp is not a whole number"},
      {"an infinity in shudu", false, true, "UPDATE serv_u SET shudu = ?",
       std::numeric_limits<double>::infinity(), "UTF-8", base::kTypeMismatch,
       "FTP server ftp1: column shudu of serv_u in servers.asp is not a finite number"},
      {"1e308 in shudu", false, true, "UPDATE serv_u SET shudu = ?", 1e308, "UTF-8",
       base::kTypeMismatch,
       "FTP server ftp1: column shudu of serv_u in servers.asp times 1024 is beyond what the FTP "
       "server reads, -2147483648 to 2147483647"},
      {"NaN as text in shudu", false, true, "UPDATE serv_u SET shudu = ?", "NaN", "UTF-8",
       base::kTypeMismatch,
       "FTP server ftp1: column shudu of serv_u in servers.asp is not a finite number"},
      {"inf as text in shudu", false, true, "UPDATE serv_u SET shudu = ?", "inf", "UTF-8",
       base::kTypeMismatch,
       "FTP server ftp1: column shudu of serv_u in servers.asp is not a finite number"},
      {"homedir beyond the code page", false, true, "UPDATE serv_u SET homedir = ?", "/\U0001F600",
       "CP936", base::kTypeMismatch,
       "FTP server ftp1: column homedir of serv_u in servers.asp: a character cannot be "
       "represented in code page CP936"},
  };
  const std::string victim = dir_.path() + "/victim/important.conf";
  fs::create_directories(dir_.path() + "/victim");
  WriteFile(victim, "keep\n");
  const bool root_files_before = FileExists("/ServUDaemon.ini") || FileExists("/users");
  for (const Case& c : cases) {
    if (c.sqlite_only && CurrentBackend() != testsupport::Backend::kSqlite) continue;
    SCOPED_TRACE(c.what);
    Catalogue().Execute("DELETE FROM realserv");
    Catalogue().Execute("DELETE FROM serv_u");
    Central().Execute("DELETE FROM serv");
    platform::SetAnsiCodePage(c.code_page);
    const std::string folder = c.streaming ? AddStreaming("real1", 1) : AddFtp("ftp1", 1);
    fs::remove(folder + "/ServUDaemon.ini");
    AddServ(1, c.streaming ? "real1" : "ftp1", StartClock() - 1);
    if (c.catalogue) {
      Catalogue().Execute(c.sql, {c.value});
    } else {
      Central().Execute(c.sql, {c.value});
    }

    const std::string description = ExpectServerFails(Form(), c.number);
    EXPECT_EQ(description.rfind(c.description, 0), 0u) << description;
    EXPECT_TRUE(c.streaming ? fs::is_empty(folder + "/users") : fs::is_empty(folder));
    EXPECT_EQ(ReadFile(victim), "keep\n");
    // Nothing published: the row's credentials are those the case left.
    stores::Connection central = Central();
    stores::RowSet rows(central, "SELECT servencryptname, servencryptpwd FROM serv", {},
                        stores::CursorKind::kStatic, stores::LockKind::kReadOnly);
    EXPECT_EQ(rows.Field("servencryptpwd").ToText(), "old");
    if (!c.streaming) {
      EXPECT_EQ(rows.Field("servencryptname").ToText(), "member");
    }
  }
  platform::SetAnsiCodePage("UTF-8");
  // Nothing lands at the root of the file system, where an empty folder would aim.
  if (!root_files_before) {
    EXPECT_FALSE(FileExists("/ServUDaemon.ini"));
    fs::remove("/ServUDaemon.ini");
  }
}

TEST_F(PublicationTest, AServRowThatCannotBeWrittenFailsTheServerBeforeItIsChanged) {
  const std::string real = AddStreaming("real1", 1);
  AddServ(1, "real1", StartClock() - 1);
  // serv as a view of the site's own table: its rows have no identity to be written by.
  Central().Execute("ALTER TABLE serv RENAME TO serv_rows");
  Central().Execute("CREATE VIEW serv AS SELECT * FROM serv_rows");
  struct PutBack {
    std::function<void()> put_back;
    ~PutBack() { put_back(); }
  } put_back{[this] {
    Central().Execute("DROP VIEW serv");
    Central().Execute("ALTER TABLE serv_rows RENAME TO serv");
  }};

  const std::string description = ExpectServerFails(Form(), base::kNotUpdatable);
  EXPECT_EQ(description.rfind("streaming server real1: table serv: the row cannot be written: ", 0),
            0u)
      << description;
  EXPECT_TRUE(fs::is_empty(real + "/users"));
}

TEST_F(PublicationTest, OfTwoRowsOfOneNameTheOneWithTheLowerKeyIsUpdatedEveryPass) {
  const std::string real = AddStreaming("real1", 1);
  AddServ(1, "real1", StartClock() - 1);
  AddServ(2, "real1", StartClock() - 1, "other");
  // The second pass comes after PostgreSQL has moved the first row to the end of its heap.
  Form("kavrosync", 1).Command1_Click();
  Form("kavrosync", 1, StartClock() + 60.0 / 86400).Command1_Click();
  EXPECT_EQ(ReadServ(1).pwd, "1234567891");
  EXPECT_EQ(ReadServ(2).pwd, "old");
  EXPECT_EQ(ReadServ(2).times, StartClock() - 1);
  EXPECT_FALSE(FileExists(real + "/users/other"));
}

// A serv row that another session holds locked makes the pass wait at most DatabaseTimeout, then
// fail the server, with nothing written for it: the wait is the statement's, which the server
// ends, and the pass goes on with the next server.
TEST_F(PublicationTest, ALockedServRowFailsItsServerWithinTheTimeout) {
  if (CurrentBackend() != testsupport::Backend::kPg) GTEST_SKIP() << "SQLite locks no rows";
  const std::string folder = AddStreaming("real1", 24);
  SeedUserFile(folder, "old");
  AddServ(1, "real1", StartClock() - 2);
  const std::string next = AddStreaming("real2", 24);
  AddServ(2, "real2", StartClock() - 2);
  stores::Connection other = Central();
  stores::RowSet held(other, "SELECT * FROM serv WHERE id = ?", {1}, stores::CursorKind::kStatic,
                      stores::LockKind::kPessimistic);  // holds the row until closed
  central_timeout_ = std::chrono::seconds(1);
  kavro& form = Form("kavrosync", /*step_seconds=*/0);
  const auto start = std::chrono::steady_clock::now();
  form.Timer1_Timer();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  const std::vector<std::string> errors = ErrorLines();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("3 kavrosync: error " + std::to_string(base::kTimeoutExpired) +
                                ": streaming server real1: ",
                            0),
            0u)
      << errors[0];
  held.Close();
  other.Close();
  EXPECT_EQ(ReadServ(1).pwd, "old");
  EXPECT_EQ(ReadFile(folder + "/users/member").rfind("old;", 0), 0u);
  EXPECT_NE(ReadServ(2).pwd, "old");  // the server after it
  EXPECT_TRUE(FileExists(next + "/users/member"));
}

// A failure confined to one server (its folder, its files, its values) fails that server alone:
// one error line naming it, nothing written or published for it, and the pass goes on with the
// next server; the pass's summary and status count and name the servers that failed.
TEST_F(PublicationTest, AFailureConfinedToOneServerFailsThatServerOnly) {
  const std::string real1 = AddStreaming("real1", 1, /*with_users=*/false);
  const std::string real2 = AddStreaming("real2", 1);
  const std::string ftp1 = AddFtp("ftp1", 1, /*make_folder=*/false);
  const std::string ftp2 = AddFtp("ftp2", 1);
  AddServ(1, "real1", StartClock() - 1);
  AddServ(2, "real2", StartClock() - 1);
  AddServ(3, "ftp1", StartClock() - 1);
  AddServ(4, "ftp2", StartClock() - 1);

  EXPECT_NO_THROW(Form().Command1_Click());

  const std::vector<std::string> errors = ErrorLines();
  ASSERT_EQ(errors.size(), 2u) << testing::PrintToString(log_);
  EXPECT_EQ(errors[0], "3 kavrosync: error 2: streaming server real1: cannot write in " + real1 +
                           platform::kPathSeparator + "users: No such file or directory");
  EXPECT_EQ(errors[1].rfind("3 kavrosync: error 2: FTP server ftp1: cannot lock the folder of ", 0),
            0u)
      << errors[1];
  EXPECT_EQ(ReadServ(1).pwd, "old");
  EXPECT_EQ(ReadServ(1).times, StartClock() - 1);
  EXPECT_EQ(ReadServ(3).name, "member");
  EXPECT_FALSE(FileExists(real1 + "/users"));
  EXPECT_FALSE(FileExists(ftp1));
  // The servers after each one renewed.
  EXPECT_NE(ReadServ(2).pwd, "old");
  EXPECT_TRUE(FileExists(real2 + "/users/member"));
  EXPECT_NE(ReadServ(4).name, "member");
  EXPECT_TRUE(FileExists(ftp2 + "/ServUDaemon.ini"));

  ASSERT_EQ(passes_.size(), 1u);
  EXPECT_EQ(passes_[0].renewed, 2);
  EXPECT_EQ(passes_[0].failed, 2);
  EXPECT_EQ(log_.back().rfind("6 kavrosync: pass ended: 2 renewed, 0 not due, 2 failed, ", 0), 0u)
      << log_.back();
  EXPECT_NE(StatusText(passes_[0]).find("; failed: streaming server real1, FTP server ftp1"),
            std::string::npos)
      << StatusText(passes_[0]);
}

// `path` with '/' written as the system's separator, as the programs write paths.
std::string Native(std::string path) {
  std::replace(path.begin(), path.end(), '/', platform::kPathSeparator[0]);
  return path;
}

// What a user of a server's own folders can put in the place of the file a writer replaces, or of
// the users/ folder on the way to it: each fails that server alone, with one line naming it and
// what was found there; nothing outside the server's folder is read or written (the bytes a link
// points at stay as they were), nothing is published for it, and the server after it is renewed.
TEST_F(PublicationTest, WhatStandsInTheWayOfAServersFileFailsThatServerOnly) {
  struct Case {
    const char* what;
    bool streaming;
    // Puts the trap in the first server's folder; `victim` is a file outside every server's
    // folder that holds bytes of its own. False: this system cannot make it.
    std::function<bool(const std::string& folder, const std::string& victim)> make;
    long number;
    const char* description;  // after "<server>: ", with <folder> for the first server's folder
    bool held_lock = false;
  } cases[] = {
      {"a link at the user file", true,
       [](const std::string& folder, const std::string& victim) {
         return testsupport::MakeSymbolicLink(victim, folder + "/users/member");
       },
       ELOOP, "cannot write the user file in <folder>/users: it is a symbolic link"},
      {"users/ a link to another folder", true,
       [](const std::string& folder, const std::string& victim) {
         fs::remove(testsupport::PathOf(folder + "/users"));
         return testsupport::MakeSymbolicLink(Native(fs::path(victim).parent_path().string()),
                                              folder + "/users");
       },
       ELOOP, "cannot write in <folder>/users: it is a symbolic link"},
      {"a FIFO at the user file", true,
       [](const std::string& folder, const std::string&) {
         return testsupport::MakeFifo(folder + "/users/member");
       },
       EINVAL, "cannot write the user file in <folder>/users: it is a FIFO, not a regular file"},
      {"a folder at the user file", true,
       [](const std::string& folder, const std::string&) {
         return fs::create_directory(testsupport::PathOf(folder + "/users/member"));
       },
       EISDIR, "cannot write the user file in <folder>/users: it is a folder"},
      {"the users/ folder's lock held", true,
       [](const std::string&, const std::string&) { return true; }, ETIMEDOUT,
       "cannot lock the folder of the user file in <folder>/users: the lock was not granted "
       "within 200 ms",
       /*held_lock=*/true},
      {"a link at ServUDaemon.ini", false,
       [](const std::string& folder, const std::string& victim) {
         return testsupport::MakeSymbolicLink(victim, folder + "/ServUDaemon.ini");
       },
       ELOOP, "cannot read <folder>/ServUDaemon.ini: it is a symbolic link"},
      {"a FIFO at ServUDaemon.ini", false,
       [](const std::string& folder, const std::string&) {
         return testsupport::MakeFifo(folder + "/ServUDaemon.ini");
       },
       EINVAL, "cannot read <folder>/ServUDaemon.ini: it is a FIFO, not a regular file"},
      {"a folder at ServUDaemon.ini", false,
       [](const std::string& folder, const std::string&) {
         return fs::create_directory(testsupport::PathOf(folder + "/ServUDaemon.ini"));
       },
       EISDIR, "cannot read <folder>/ServUDaemon.ini: it is a folder"},
      {"the FTP server's folder's lock held", false,
       [](const std::string&, const std::string&) { return true; }, ETIMEDOUT,
       "cannot lock the folder of <folder>/ServUDaemon.ini: the lock was not granted within "
       "200 ms",
       /*held_lock=*/true},
  };
  const std::string victim = Native(dir_.path() + "/elsewhere/member");
  const std::string victim_bytes = "[Domain1]\r\nUser1=theirs|1|0\r\n";
  folder_lock_patience_ = std::chrono::milliseconds(200);
  fs::create_directories(testsupport::PathOf(Native(dir_.path() + "/elsewhere")));
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Catalogue().Execute("DELETE FROM realserv");
    Catalogue().Execute("DELETE FROM serv_u");
    Central().Execute("DELETE FROM serv");
    WriteFile(victim, victim_bytes);
    // Folders of their own for every case: what a case left goes with the test's folder.
    ++n;
    const std::string first = (c.streaming ? "real" : "ftp") + std::to_string(n) + "a";
    const std::string second = (c.streaming ? "real" : "ftp") + std::to_string(n) + "b";
    const std::string folder = c.streaming ? AddStreaming(first, 1) : AddFtp(first, 1);
    const std::string next = c.streaming ? AddStreaming(second, 1) : AddFtp(second, 1);
    AddServ(1, first, StartClock() - 1);
    AddServ(2, second, StartClock() - 1);
    if (!c.make(folder, victim)) {
      std::cout << "not shown here: " << c.what << "\n";
      continue;
    }
    const std::string file = c.streaming ? folder + "/users/member" : folder + "/ServUDaemon.ini";
    std::optional<testsupport::LockHeldElsewhere> held;
    if (c.held_lock) held.emplace(Native(file));

    // The folder as the catalogue holds it; what the program adds, with the system's separator.
    std::string told = Native(c.description);
    told.replace(told.find("<folder>"), 8, folder);
    std::string expected = c.streaming ? "streaming server " : "FTP server ";
    expected += first;
    expected += ": ";
    expected += told;
    EXPECT_EQ(ExpectServerFails(Form(), c.number), expected);

    held.reset();
    EXPECT_EQ(ReadFile(victim), victim_bytes);
    EXPECT_EQ(ReadServ(1).pwd, "old");
    EXPECT_EQ(ReadServ(1).name, "member");
    // Renewed: a streaming server gets a new password, an FTP server a new account.
    EXPECT_NE(c.streaming ? ReadServ(2).pwd : ReadServ(2).name, c.streaming ? "old" : "member")
        << "the server after it was not renewed";
    EXPECT_TRUE(FileExists(c.streaming ? next + "/users/member" : next + "/ServUDaemon.ini"));
    // No line of the pass holds the account the user file is named after, nor the victim's path.
    for (const std::string& line : log_) {
      EXPECT_EQ(line.find("member"), std::string::npos) << line;
      EXPECT_EQ(line.find("elsewhere"), std::string::npos) << line;
    }
  }
}

// Failures that reach further than a server: catalogue rows that cannot be read fail the pass,
// which the program outlives; the servers visited before stay as they were left.
TEST_F(PublicationTest, CatalogueRowsThatCannotBeReadFailThePass) {
  const std::string real = AddStreaming("real1", 1);
  AddServ(1, "real1", StartClock() - 1);
  Catalogue().Execute("DROP TABLE serv_u");
  kavro& form = Form();
  try {
    form.Command1_Click();
    ADD_FAILURE() << "the pass went on";
  } catch (const PassFailure& failure) {
    EXPECT_TRUE(ProgramOutlives(failure));
    EXPECT_NE(failure.description().find("servers.asp table serv_u"), std::string::npos)
        << failure.description();
  }
  EXPECT_TRUE(passes_.empty()) << "a pass that failed is no pass that ended";
  EXPECT_EQ(failed_passes_, 1);
  EXPECT_NE(ReadServ(1).pwd, "old");  // visited before the table that failed
  // The forced pass is over, failed or not: the next timed pass is no forced one.
  EXPECT_TRUE(base::Equal(form.forceflag, base::Value(0)));
}

// The central database that refuses the login fails the pass at its first server: nothing is
// written or published for anyone, and the failure names no secret.
TEST_F(PublicationTest, ACentralDatabaseThatRefusesTheLoginFailsThePass) {
  if (CurrentBackend() != testsupport::Backend::kPg) GTEST_SKIP() << "SQLite takes any login";
  const std::string real = AddStreaming("real1", 1);
  AddServ(1, "real1", StartClock() - 1);
  const std::string ftp = AddFtp("ftp1", 1);
  AddServ(2, "ftp1", StartClock() - 1);
  Catalogue().Execute("UPDATE sqlip SET sqlpwd = ?", {"made-up-wrong-Pw"});
  kavro& form = Form();
  try {
    form.Command1_Click();
    ADD_FAILURE() << "the pass went on";
  } catch (const PassFailure& failure) {
    EXPECT_EQ(failure.description().rfind("streaming server real1: table serv: cannot connect", 0),
              0u)
        << failure.description();
    EXPECT_EQ(failure.description().find("made-up-wrong-Pw"), std::string::npos);
  }
  EXPECT_FALSE(FileExists(real + "/users/member"));
  EXPECT_FALSE(FileExists(ftp + "/ServUDaemon.ini"));
  EXPECT_EQ(ReadServ(1).pwd, "old");
}

// A warning that comes again pass after pass is written when it begins and when it ends.
TEST_F(PublicationTest, AWarningThatRepeatsIsWrittenWhenItBeginsAndWhenItEnds) {
  AddStreaming("Real3", 24);
  AddServ(1, "real3", StartClock() - 2);  // no row of the catalogue's spelling
  kavro& form = Form("kavrosync", /*step_seconds=*/0);
  for (int pass = 0; pass < 3; ++pass) form.Timer1_Timer();
  auto warnings = [&] {
    std::vector<std::string> found;
    for (const std::string& line : log_) {
      if (line.find("no serv row") != std::string::npos) found.push_back(line);
    }
    return found;
  };
  EXPECT_EQ(warnings(),
            std::vector<std::string>{"4 kavrosync: streaming server Real3: no serv row"});
  Central().Execute("UPDATE serv SET servername = 'Real3'");
  form.Timer1_Timer();
  EXPECT_EQ(warnings(),
            (std::vector<std::string>{
                "4 kavrosync: streaming server Real3: no serv row",
                "6 kavrosync: streaming server Real3: no serv row (no longer, after 3 times)"}));
  EXPECT_EQ(passes_.back().renewed, 1);
}

// The operator sees every server a pass renewed or left alone, and why, and how the pass went;
// never a password, the hash or an account name. A catalogue name that the site's serv table
// spells otherwise is a warning, not silence.
TEST_F(PublicationTest, APassTellsWhatItDidWithEveryServer) {
  SeedUserFile(AddStreaming("real1", 24), "old");
  AddServ(1, "real1", StartClock() - 2);  // due
  SeedUserFile(AddStreaming("real2", 24), "old");
  AddServ(2, "real2", StartClock() - 0.1);  // not due, its file holds the published password
  AddStreaming("Real3", 24);
  AddServ(3, "real3", StartClock() - 2);  // no row of the catalogue's spelling
  AddFtp("ftp1", 1);
  AddServ(4, "ftp1", StartClock() - 2);

  Form("kavrosync", /*step_seconds=*/0).Timer1_Timer();

  ASSERT_EQ(log_.size(), 5u);
  EXPECT_EQ(log_[0], "6 kavrosync: streaming server real1: renewed");
  EXPECT_EQ(log_[1], "6 kavrosync: streaming server real2: not due");
  EXPECT_EQ(log_[2], "4 kavrosync: streaming server Real3: no serv row");
  EXPECT_EQ(log_[3], "6 kavrosync: FTP server ftp1: renewed slot 1");
  EXPECT_EQ(log_[4].rfind("6 kavrosync: pass ended: 2 renewed, 1 not due, 1 without serv row, ", 0),
            0u)
      << log_[4];
  ASSERT_EQ(passes_.size(), 1u);
  EXPECT_EQ(passes_[0].renewed, 2);
  EXPECT_EQ(passes_[0].not_due, 1);
  EXPECT_EQ(passes_[0].no_serv_row, 1);

  const std::string published = ReadServ(1).pwd;
  const std::string account = ReadServ(4).name;
  ASSERT_FALSE(published.empty());
  ASSERT_FALSE(account.empty());
  for (const std::string& line : log_) {
    for (const std::string& secret : {published, account, std::string(kHash), std::string("member"),
                                      testsupport::CentralPassword(CurrentBackend())}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
}

}  // namespace
}  // namespace rotator
