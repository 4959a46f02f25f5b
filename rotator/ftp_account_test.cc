#include "rotator/ftp_account.h"

#include <gtest/gtest.h>

#include "base/datetime.h"
#include "base/error.h"

namespace rotator {
namespace {

double Date(int year, int month, int day) { return base::SerialFromParts({year, month, day}); }

TEST(AccountExpiryTest, StartOfTheLocalMinuteAtUtcPlus8PlusTheLifetime) {
  struct Case {
    double today;
    int hour, minute;
    base::Value lifetime;
    double expected;
  } cases[] = {
      {Date(2004, 10, 28), 14, 35, 3, 1098956100},  // timenum 1, any second of 14:35
      {Date(2004, 4, 12), 0, 0, 0, 1081699200},     // local midnight at UTC+8
      {Date(2004, 4, 11), 0, 0, 0, 1081612800},
      {Date(2024, 3, 1), 23, 59, 26, 1709308740 + 26 * 3600},
      {Date(2004, 10, 28), 14, 35, "3", 1098956100},  // lifetime read through its text
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AccountExpiry(c.today, c.hour, c.minute, c.lifetime), c.expected)
        << base::ShortDateTimeText(c.today) << " " << c.hour << ":" << c.minute;
  }
}

TEST(AccountExpiryTest, NullLifetimeFails) {
  try {
    AccountExpiry(Date(2004, 10, 28), 14, 35, base::Value::Null());
    FAIL() << "no error";
  } catch (const base::Error& error) {
    EXPECT_EQ(error.number(), base::kInvalidUseOfNull);
  }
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
  ASSERT_EQ(entries.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(entries[i].section, expected[i][0]) << i;
    EXPECT_EQ(entries[i].key.value_or("<none>"), expected[i][1]) << i;
    EXPECT_EQ(entries[i].value.value_or("<none>"), expected[i][2]) << i;
  }
}

TEST(AccountEntriesTest, FractionalSpeedLimitIsPlainDecimal) {
  FtpAccount account;
  account.name = "kavro1000000000";
  account.speed_limit_down = 1.5 * 1024;
  EXPECT_EQ(AccountEntries(account)[6].value, "1536");
  account.speed_limit_down = 0.1 * 1024;
  EXPECT_EQ(AccountEntries(account)[6].value, "102.4");
}

}  // namespace
}  // namespace rotator
