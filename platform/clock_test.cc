#include "platform/clock.h"

#include <gtest/gtest.h>

#include <ctime>

#include "base/datetime.h"
#include "tests/support/test_env.h"

namespace platform {
namespace {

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
    // Windows keeps one zone for the whole process: there only the site's is asked.
    if (!testsupport::ZoneScope::CanSet(c.zone)) continue;
    const testsupport::ZoneScope zone(c.zone);
    EXPECT_EQ(UnixSecondsOfLocal(serial), c.seconds) << c.zone;
  }
}

// What the clock reads stands for the real time now.
TEST(ClockTest, TheLocalTimeNowIsTheRealTimeNow) {
  const std::time_t before = std::time(nullptr);
  const double seconds = UnixSecondsOfLocal(LocalNow());
  const std::time_t after = std::time(nullptr);
  EXPECT_GE(seconds, static_cast<double>(before));
  EXPECT_LT(seconds, static_cast<double>(after + 1));
}

}  // namespace
}  // namespace platform
