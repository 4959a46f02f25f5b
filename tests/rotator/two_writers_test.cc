// Two rotation programs renewing one FTP server's file at the same time, as two builds on one
// site would: neither loses the other's accounts, and no registration slot ends up holding two.
// Each program has its own folder and catalogue and its own serv row for the shared server, so
// that the test can tell when each one's pass has ended.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "tests/rotator/site.h"
#include "tests/support/process.h"

namespace rotatortest {
namespace {

using std::chrono::seconds;
using testsupport::ReadFile;

constexpr int kLongPeriod = 100;  // only forced passes renew the server

// Forced passes each program runs; KAVRO_TWO_WRITERS_PASSES asks for more (the 200 of a
// thorough run take minutes, the slot search growing with the file).
int Passes() {
  const char* passes = std::getenv("KAVRO_TWO_WRITERS_PASSES");
  return passes != nullptr ? std::atoi(passes) : 20;
}

TEST(TwoWritersTest, TwoProgramsRenewingOneFtpServerKeepEveryAccountInASlotOfItsOwn) {
  Site a("kavrosync");
  Site b("kavrosync");
  const std::string ftp = a.ServerFolder("shared-ftp", false);
  a.AddFtpServer("ftpA", ftp, kLongPeriod, 50);
  b.AddFtpServer("ftpB", ftp, kLongPeriod, 50);
  a.AddServRow(1, "ftpA", Now() - 1, "kavro0000000000", kFtpPlainPassword);
  b.AddServRow(2, "ftpB", Now() - 1, "kavro0000000001", kFtpPlainPassword);

  auto program_a = a.Start();
  auto program_b = b.Start();
  const int passes = Passes();
  std::set<std::string> published;
  for (int i = 0; i < passes; ++i) {
    const double before_a = a.ReadServ(1).times.AsDateTime();
    const double before_b = b.ReadServ(2).times.AsDateTime();
    program_a->Signal(SIGUSR1);
    program_b->Signal(SIGUSR1);
    ASSERT_TRUE(WaitUntil(
        [&] {
          return a.ReadServ(1).times.AsDateTime() != before_a &&
                 b.ReadServ(2).times.AsDateTime() != before_b;
        },
        seconds(60)))
        << "pass " << i << "\n"
        << program_a->Stderr() << program_b->Stderr();
    published.insert(a.ReadServ(1).servencryptname);
    published.insert(b.ReadServ(2).servencryptname);
  }
  program_a->Signal(SIGTERM);
  program_b->Signal(SIGTERM);
  EXPECT_EQ(program_a->Wait(seconds(60)), 0) << program_a->Stderr();
  EXPECT_EQ(program_b->Wait(seconds(60)), 0) << program_b->Stderr();

  const std::string ini = ReadFile(ftp + "/ServUDaemon.ini");
  std::map<std::string, int> slot_of;  // account: its slot
  const std::regex registration("\nUser([0-9]+)=(kavro[0-9]{10})\\|1\\|[0-9]+\r(?=\n)");
  for (auto it = std::sregex_iterator(ini.begin(), ini.end(), registration);
       it != std::sregex_iterator(); ++it) {
    EXPECT_TRUE(slot_of.emplace((*it)[2], std::stoi((*it)[1])).second)
        << (*it)[2] << " is registered twice";
  }
  std::set<int> slots;
  for (const auto& [account, slot] : slot_of) slots.insert(slot);
  // Every pass's account is there, each in a slot of its own, with its section.
  EXPECT_EQ(static_cast<int>(slot_of.size()), 2 * passes) << ini;
  EXPECT_EQ(slots.size(), slot_of.size());
  EXPECT_EQ(*slots.rbegin(), 2 * passes);
  for (const auto& [account, slot] : slot_of) {
    EXPECT_NE(ini.find("[USER=" + account + "|1]\r\nPassword=" + kFtpPasswordHash + "\r\n"),
              std::string::npos)
        << account;
  }
  size_t sections = 0;
  for (size_t at = ini.find("\r\nAccess1="); at != std::string::npos;
       at = ini.find("\r\nAccess1=", at + 1)) {
    ++sections;
  }
  EXPECT_EQ(sections, slot_of.size());
  for (const std::string& account : published) EXPECT_EQ(slot_of.count(account), 1u) << account;
}

}  // namespace
}  // namespace rotatortest
