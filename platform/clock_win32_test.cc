#include <gtest/gtest.h>
#include <windows.h>

#include <ctime>

#include "platform/clock.h"

namespace platform {
namespace {

// The clock reads local time: in the site's zone (UTC+8) it is eight hours ahead of UTC. The
// offset is the system's own for the machine's zone.
TEST(ClockTest, ReadsLocalTime) {
  TIME_ZONE_INFORMATION zone{};
  const DWORD which = GetTimeZoneInformation(&zone);
  long bias = zone.Bias;
  if (which == TIME_ZONE_ID_DAYLIGHT) bias += zone.DaylightBias;
  if (which == TIME_ZONE_ID_STANDARD) bias += zone.StandardBias;
  const double offset = -static_cast<double>(bias) / (24 * 60);
  const std::time_t before = std::time(nullptr);
  const double now = LocalNow();
  const std::time_t after = std::time(nullptr);
  EXPECT_GE(now, 25569.0 + static_cast<double>(before) / 86400.0 + offset);
  EXPECT_LE(now, 25569.0 + static_cast<double>(after + 1) / 86400.0 + offset);
}

}  // namespace
}  // namespace platform
