#include "platform/loop/repeat_filter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace platform {
namespace {

using std::chrono::seconds;

// Rounds every 5 s, each taking some of the lines; what the filter wrote, round by round.
class RepeatFilterTest : public testing::Test {
 protected:
  RepeatFilterTest() : filter_([this] { return now_; }) {}

  std::vector<std::string> Round(const std::vector<std::string>& lines, bool ended = true) {
    now_ += seconds(5);
    std::vector<std::string> written;
    filter_.BeginRound();
    for (const std::string& line : lines) {
      if (auto out = filter_.Take(line)) written.push_back(*out);
    }
    if (!ended) return written;
    for (std::string& line : filter_.EndRound()) written.push_back(std::move(line));
    return written;
  }

  std::chrono::steady_clock::time_point now_;
  RepeatFilter filter_;
};

TEST_F(RepeatFilterTest, ARunIsToldWhenItBeginsOnceAnHourAndWhenItEnds) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(Round({"real9: no serv row", "real1: renewed"}),
            (Lines{"real9: no serv row", "real1: renewed"}));
  // Two hours of passes every 5 s: told again once an hour, with what came meanwhile.
  Lines told;
  for (int pass = 1; pass <= 1440; ++pass) {
    for (const std::string& line : Round({"real9: no serv row"})) told.push_back(line);
  }
  EXPECT_EQ(told, (Lines{"real9: no serv row (again, 720 times since last told)",
                         "real9: no serv row (again, 720 times since last told)"}));
  // The row is there now: the run ends, once.
  EXPECT_EQ(Round({}), (Lines{"real9: no serv row (no longer, after 1441 times)"}));
  EXPECT_EQ(Round({}), Lines{});
  // The same line later is a run of its own.
  EXPECT_EQ(Round({"real9: no serv row"}), (Lines{"real9: no serv row"}));
}

TEST_F(RepeatFilterTest, LinesAreRunsOfTheirOwnAndAOneOffEndsSilently) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(Round({"a", "b"}), (Lines{"a", "b"}));
  // b came once: nothing of it to end. a goes on; c begins.
  EXPECT_EQ(Round({"a", "c"}), (Lines{"c"}));
  EXPECT_EQ(Round({"c"}), (Lines{"a (no longer, after 2 times)"}));
  // A changed line is another line.
  EXPECT_EQ(Round({"c!"}), (Lines{"c!", "c (no longer, after 2 times)"}));
}

TEST_F(RepeatFilterTest, ARoundCutShortEndsNoRun) {
  using Lines = std::vector<std::string>;
  Round({"a"});
  Round({"a"});
  // A pass that failed before it came to the line's server ends nothing; the next whole pass that
  // goes by without it does.
  EXPECT_EQ(Round({}, /*ended=*/false), Lines{});
  EXPECT_EQ(Round({"a"}), Lines{});
  Round({}, /*ended=*/false);
  EXPECT_EQ(Round({}), (Lines{"a (no longer, after 3 times)"}));
}

}  // namespace
}  // namespace platform
