#include <gtest/gtest.h>
#include <time.h>

#include "platform/clock.h"

namespace platform {
namespace {

// The clock reads local time: in the site's zone (UTC+8) it is eight hours ahead of UTC.
TEST(ClockTest, ReadsLocalTime) {
  const time_t before = time(nullptr);
  const double now = LocalNow();
  const time_t after = time(nullptr);
  const double utc_before = 25569.0 + static_cast<double>(before) / 86400.0;
  const double utc_after = 25569.0 + static_cast<double>(after + 1) / 86400.0;
  tm local{};
  localtime_r(&before, &local);
  const double offset = static_cast<double>(local.tm_gmtoff) / 86400.0;
  EXPECT_GE(now, utc_before + offset);
  EXPECT_LE(now, utc_after + offset);
}

}  // namespace
}  // namespace platform
