#include "pagehost/warning_tally.h"

#include <gtest/gtest.h>

namespace pagehost {
namespace {

using std::chrono::seconds;

TEST(WarningTally, WritesAKindOnceAPeriodWithItsCount) {
  WarningTally tally(seconds(60));
  const auto start = WarningTally::Clock::now();
  EXPECT_EQ(tally.Note("pool %s", "pool full\n", start), "pagehost: http: pool full");
  for (int i = 1; i <= 500; ++i) {
    EXPECT_FALSE(
        tally.Note("pool %s", "pool full " + std::to_string(i) + " \n", start + seconds(1)));
  }
  // Another kind has a period of its own.
  EXPECT_EQ(tally.Note("timeout", "timed out", start + seconds(2)), "pagehost: http: timed out");
  EXPECT_TRUE(tally.Due(start + seconds(59)).empty());
  EXPECT_EQ(tally.Due(start + seconds(60)),
            std::vector<std::string>{"pagehost: http: pool full 500 (500 times)"});
  EXPECT_TRUE(tally.Due(start + seconds(200)).empty());  // nothing came since
  // Once the period has passed, the next one is written as it comes, with those before it.
  EXPECT_FALSE(tally.Note("timeout", "timed out", start + seconds(30)));
  EXPECT_EQ(tally.Note("timeout", "timed out", start + seconds(70)),
            "pagehost: http: timed out (2 times)");
  EXPECT_FALSE(tally.Note("timeout", "timed out", start + seconds(71)));
  EXPECT_EQ(tally.Due(WarningTally::Clock::time_point::max()),
            std::vector<std::string>{"pagehost: http: timed out"});
}

TEST(WarningTally, ShowsNoControlByte) {
  WarningTally tally(seconds(60));
  EXPECT_EQ(tally.Note("k", "bad \r\npagehost: forged 100%\n", WarningTally::Clock::now()),
            "pagehost: http: bad %0D%0Apagehost: forged 100%25");
}

}  // namespace
}  // namespace pagehost
