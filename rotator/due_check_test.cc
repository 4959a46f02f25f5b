// The due test of publication.cc, on the clock and the period alone.
#include "rotator/kavro.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/datetime.h"

namespace rotator {
namespace {

double At(int hour, int minute, int second, int millisecond = 0) {
  return base::SerialFromParts({2024, 3, 1, hour, minute, second, millisecond});
}

// Period 1 lasts 60 minutes 28.8 seconds, so the 28 and 29 second rows stand on either side of it.
// Period 0.5 lasts 30 minutes 14.4 seconds.
TEST(DueCheckTest, StrictlyMoreThanThePeriodHasPassed) {
  const double changed = At(10, 0, 0);
  struct Case {
    const char* what;
    double clock;
    base::Value period;
    bool due;
  } cases[] = {
      {"period 0, same moment", changed, 0, false},
      {"period 0, a millisecond later", At(10, 0, 0, 1), 0, true},
      {"period 0, before the change", At(9, 59, 59), 0, false},
      {"period 1 is 60.48 minutes: 60 minutes", At(11, 0, 0), 1, false},
      {"period 1: 60 minutes 28 seconds", At(11, 0, 28), 1, false},
      {"period 1: 60 minutes 29 seconds", At(11, 0, 29), 1, true},
      {"period 5 is 0.21 day: 5 h 2 min 24 s", At(15, 2, 24), 5, false},
      {"period 5: one second more", At(15, 2, 25), 5, true},
      {"period 24 is 1.008 days: a day later", changed + 1, 24, false},
      {"period 24: 1.009 days later", changed + 1.009, 24, true},
      {"Null period is never due", changed + 1000, base::Value::Null(), false},
      {"empty period counts as 0", At(10, 0, 1), base::Value(), true},
      {"a double period", At(10, 30, 29), 0.5, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsDue(c.clock, changed, c.period), c.due) << c.what;
  }
}

TEST(DueCheckTest, ThePeriodIsComparedInDoubleArithmetic) {
  // Exactly 100 units of 0.042 day is not due; the next double above it is.
  const double times = 0;
  // The clock is built from the same product that IsDue forms, and subtracting 0 changes nothing,
  // so the two sides are equal to the last bit.
  EXPECT_FALSE(IsDue(kPeriodUnit * 100, times, 100));
  EXPECT_TRUE(IsDue(std::nextafter(kPeriodUnit * 100, 10.0), times, 100));
}

}  // namespace
}  // namespace rotator
