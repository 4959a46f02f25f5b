#include "rotator/ftp_account.h"

#include <gtest/gtest.h>

#include "base/datetime.h"
#include "base/error.h"
#include "tests/support/test_env.h"

namespace rotator {
namespace {

double At(int year, int month, int day, int hour, int minute, int second) {
  return base::SerialFromParts({year, month, day, hour, minute, second});
}

TEST(AccountExpiryTest, StartOfTheLocalMinuteInTheHostsZonePlusTheLifetime) {
  struct Case {
    const char* zone;
    double now;
    base::Value lifetime;
    double expected;
  } cases[] = {
      // The site's zone, UTC+8: timenum 1, any second of 14:35.
      {"Asia/Shanghai", At(2004, 10, 28, 14, 35, 50), 3, 1098956100},
      {"Asia/Shanghai", At(2004, 10, 28, 14, 35, 0), 3, 1098956100},
      {"Asia/Shanghai", At(2004, 4, 12, 0, 0, 0), 0, 1081699200},
      {"Asia/Shanghai", At(2024, 3, 1, 23, 59, 59), 26, 1709308740 + 26 * 3600},
      {"Asia/Shanghai", At(2004, 10, 28, 14, 35, 50), "3", 1098956100},  // read through its text
      // Elsewhere the same local time is another moment: the server compares with the real clock.
      {"UTC", At(2004, 10, 28, 14, 35, 50), 3, 1098956100 + 8 * 3600},
      {"UTC", At(2024, 3, 1, 23, 59, 59), 0, 1709337540},
  };
  for (const Case& c : cases) {
    // Windows keeps one zone for the whole process: there only the site's is asked.
    if (!testsupport::ZoneScope::CanSet(c.zone)) continue;
    const testsupport::ZoneScope zone(c.zone);
    EXPECT_EQ(AccountExpiry(c.now, c.lifetime), c.expected)
        << c.zone << " " << base::ShortDateTimeText(c.now);
  }
}

TEST(AccountExpiryTest, TheLastMillisecondOfAMinuteStaysInIt) {
  // Rounding to whole seconds before the cut would move this time to 14:36 and make the expiry 60
  // seconds too late. The test sets no zone itself, so the expected value needs UTC+8 to be in
  // force.
  const double now = base::SerialFromParts({2004, 10, 28, 14, 35, 59, 999});
  EXPECT_EQ(AccountExpiry(now, 3), 1098956100);
}

TEST(AccountExpiryTest, NullLifetimeFails) {
  try {
    AccountExpiry(At(2004, 10, 28, 14, 35, 0), base::Value::Null());
    FAIL() << "no error";
  } catch (const base::Error& error) {
    EXPECT_EQ(error.number(), base::kInvalidUseOfNull);
  }
}

TEST(RegistrationExpiredTest, OnlyAPositiveUnixTimeThatHasPassed) {
  const double now = 1098945350;
  struct Case {
    const char* value;
    bool expired;
  } cases[] = {
      {"kavro1234567890|1|1098945349", true},
      {"kavro1234567890|1|1", true},
      {"kavro1234567890|1|1098945350", false},  // this very second: not yet passed
      {"kavro1234567890|1|1098956100", false},
      {"site|1|0", false},  // never expires
      {"site|1|", false},
      {"site|1", false},
      {"site", false},
      {"", false},
      {"site|1|abc", false},
      {"site|1|-5", false},
      {"site|1| 5", false},
      {"site|1|5.5", false},
      {"site|1|99999999999999999999", false},
      {"kavro1234567890|1|5|more", true},  // the third field only
      {"unknown value", false},
  };
  // Texts with fewer than two bars have no third field to read. A sign, space or point fails the
  // digit check, and the twenty-digit number is refused for its length before any conversion.
  for (const Case& c : cases) {
    EXPECT_EQ(RegistrationExpired(c.value, now), c.expired) << c.value;
  }
}

// Which sections a write removes: only an account of ours, expired by its own Expire, that no
// registration names once the write is made.
TEST(SectionsToRemoveTest, OnlyExpiredAccountsOfOursThatNoRegistrationNames) {
  const double now = 1098945350;
  struct Case {
    const char* section;
    const char* expire;
    bool removed;
  } cases[] = {
      {"USER=kavro1000000001|1", "1098945349", true},
      {"USER=kavro1000000002|1", "1098945350", false},  // expires this very second
      {"USER=kavro1000000003|1", "1098999999", false},  // still valid
      {"USER=kavro1000000004|1", "1098900000", false},  // registered still (below)
      {"USER=kavro1000000005|1", "1098900000", false},  // registered in another case
      {"USER=kavro1000000006|1", "0", false},           // never expires
      {"USER=kavro1000000007|1", "", false},            // no Expire
      {"USER=kavro1000000008|1", "soon", false},
      // Not of ours: whatever their Expire says, they stay.
      {"USER=site1|1", "1", false},
      {"USER=kavro100000000|1", "1", false},    // nine digits
      {"USER=kavro10000000000|1", "1", false},  // eleven
      {"USER=kavro100000000x|1", "1", false},
      {"USER=kavro1000000009|2", "1", false},
      {"USER=kavro1000000009", "1", false},
      {"user=kavro1000000009|1", "1", false},
      {"USER=KAVRO1000000009|1", "1", false},
      {"Domain1", "1", false},
  };
  std::vector<AccountSection> sections;
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    sections.push_back({c.section, c.expire});
    if (c.removed) expected.emplace_back(c.section);
  }
  const std::vector<std::string> registrations = {
      "kavro1000000004|1|1098900000", "KAVRO1000000005|1|0", "site1|1|0", "", "unknown value"};
  EXPECT_EQ(SectionsToRemove(sections, registrations, now), expected);
}

TEST(AccountEntriesTest, TenEntriesInOrder) {
  FtpAccount account;
  account.slot = 5;
  account.name = "kavro1234567890";
  account.password_hash = "ab0123456789ABCDEF0123456789ABCDEF";
  account.expiry = 1098956100;
  account.homedir = "/srv/ftp/films";
  account.max_users_login_per_ip = "2";
  account.speed_limit_down = 50 * 1024;
  account.timeout = "600";
  account.max_nr_users = "100";

  const std::vector<platform::ProfileWrite> entries = AccountEntries(account);
  const std::string section = "USER=kavro1234567890|1";
  const std::vector<std::vector<std::string>> expected = {
      {"Domain1", "User5", "kavro1234567890|1|1098956100"},
      {section, "Password", "ab0123456789ABCDEF0123456789ABCDEF"},
      {section, "HomeDir", "/srv/ftp/films"},
      {section, "RelPaths", "1"},
      {section, "Expire", "1098956100"},
      {section, "MaxUsersLoginPerIP", "2"},
      {section, "SpeedLimitDown", "51200"},
      {section, "TimeOut", "600"},
      {section, "MaxNrUsers", "100"},
      {section, "Access1", "/srv/ftp/films|RP"},
  };
  // A wrong size has to end the test here, since the loop indexes entries by the expected count.
  ASSERT_EQ(entries.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(entries[i].section, expected[i][0]) << i;
    // Key and value are optional, so an absent one is compared as a marker text and shows up as a
    // mismatch.
    EXPECT_EQ(entries[i].key.value_or("<none>"), expected[i][1]) << i;
    EXPECT_EQ(entries[i].value.value_or("<none>"), expected[i][2]) << i;
  }
}

TEST(AccountEntriesTest, FractionalSpeedLimitIsPlainDecimal) {
  FtpAccount account;
  account.name = "kavro1000000000";
  account.speed_limit_down = 1.5 * 1024;
  // Index 6 is SpeedLimitDown, so a change in the order of the entries breaks this test as well.
  EXPECT_EQ(AccountEntries(account)[6].value, "1536");
  account.speed_limit_down = 0.1 * 1024;
  // 102.4 has no exact binary form, so this holds only while the number text leaves out the stray
  // digits.
  EXPECT_EQ(AccountEntries(account)[6].value, "102.4");
}

}  // namespace
}  // namespace rotator
