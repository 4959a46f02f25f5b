/*
 * Checks the local clock against the C library's UTC time and zone offset, its sub-second steps,
 * and the conversion to Unix seconds in three zones.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include "base/datetime.h"
#include "tests/support/test_env.h"

namespace platform {
namespace {

// The clock reads local time: in the site's zone (UTC+8) it is eight hours ahead of UTC.
TEST(ClockTest, ReadsLocalTime) {
  const time_t before = time(nullptr);
  const double now = LocalNow();
  const time_t after = time(nullptr);
  const double utc_before = 25569.0 + static_cast<double>(before) / 86400.0;
  // time() drops the fraction, so the upper bound needs one more second; 25569 is the serial of
  // 1970-01-01.
  const double utc_after = 25569.0 + static_cast<double>(after + 1) / 86400.0;
  tm local{};
  localtime_r(&before, &local);
  const double offset = static_cast<double>(local.tm_gmtoff) / 86400.0;
  EXPECT_GE(now, utc_before + offset);
  EXPECT_LE(now, utc_after + offset);
}

TEST(ClockTest, CarriesMilliseconds) {
  const double first = LocalNow();
  double later = first;
  while (later == first) later = LocalNow();
  // A clock that carried only whole seconds would step by 1 s and fail here.
  EXPECT_LT((later - first) * 86400.0, 0.1);
}

TEST(ClockTest, UnixSecondsOfALocalTimeFollowTheHostsZone) {
  const double serial = base::SerialFromParts({2004, 10, 28, 14, 35, 0, 250});
  struct Case {
    const char* zone;
    double seconds;
  } cases[] = {
      {"Asia/Shanghai", 1098945300.25},
      {"UTC", 1098974100.25},
      {"America/New_York", 1098988500.25},  // summer time: UTC-4 on that day
  };
  for (const Case& c : cases) {
    const testsupport::ZoneScope zone(c.zone);
    // 14:35 in Shanghai is 06:35 UTC, 28800 s below the UTC row; .25 is exact in binary, so plain
    // equality holds.
    EXPECT_EQ(UnixSecondsOfLocal(serial), c.seconds) << c.zone;
  }
}

}  // namespace
}  // namespace platform
