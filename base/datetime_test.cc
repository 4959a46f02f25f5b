#include "base/datetime.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace base {
namespace {

// Parts left out of an initializer take the defaults of DateParts, so a date alone means midnight.
struct SerialCase {
  DateParts parts;
  double serial;
};

TEST(DateTime, SerialsOfKnownDates) {
  const SerialCase cases[] = {
      {{1899, 12, 30}, 0},
      {{1899, 12, 31}, 1},
      {{1900, 1, 1}, 2},
      {{1900, 3, 1}, 61},  // 1900 was no leap year
      {{2000, 2, 29}, 36585},
      {{2026, 12, 21, 12, 0, 0}, 46377.5},
      {{2026, 12, 21, 6, 0, 0}, 46377.25},
      {{1899, 12, 29, 6, 0, 0}, -1.25},  // before day 0 the time still counts forwards
      {{1899, 12, 28}, -2},
      {{100, 1, 1}, -657434},
      {{99, 12, 31}, -657435},  // the years before 100 are years like any other
      {{1, 1, 1}, -693593},
      {{9999, 12, 31}, 2958465},
  };
  for (const SerialCase& c : cases) {
    SCOPED_TRACE(c.serial);
    EXPECT_DOUBLE_EQ(SerialFromParts(c.parts), c.serial);
    const DateParts back = PartsFromSerial(c.serial);
    EXPECT_EQ(back.year, c.parts.year);
    EXPECT_EQ(back.month, c.parts.month);
    EXPECT_EQ(back.day, c.parts.day);
    EXPECT_EQ(back.hour, c.parts.hour);
    EXPECT_EQ(back.minute, c.parts.minute);
    EXPECT_EQ(back.second, c.parts.second);
  }
}

TEST(DateTime, MillisecondsRoundTrip) {
  // The last millisecond of a day and a month: the smallest rounding up while splitting would give
  // day 1 of February.
  const DateParts parts{2026, 1, 31, 23, 59, 59, 999};
  const DateParts back = PartsFromSerial(SerialFromParts(parts));
  EXPECT_EQ(back.day, 31);
  EXPECT_EQ(back.second, 59);
  EXPECT_EQ(back.millisecond, 999);
}

TEST(DateTime, RejectsImpossibleDates) {
  const DateParts bad[] = {{2026, 2, 29}, {2026, 13, 1},          {0, 12, 31},
                           {10000, 1, 1}, {2026, 1, 1, 24, 0, 0}, {2026, 4, 31}};
  for (const DateParts& p : bad) {
    EXPECT_THROW(SerialFromParts(p), Error);
  }
}

TEST(DateTime, CalendarDayDiffIgnoresTheTimeOfDay) {
  // Two seconds lie between this moment and the next one, yet they count as one day because
  // midnight falls between them.
  const double late_yesterday = SerialFromParts({2026, 12, 20, 23, 59, 59});
  const double early_today = SerialFromParts({2026, 12, 21, 0, 0, 1});
  const double noon_today = SerialFromParts({2026, 12, 21, 12, 0, 0});
  EXPECT_EQ(CalendarDayDiff(late_yesterday, early_today), 1);
  EXPECT_EQ(CalendarDayDiff(early_today, noon_today), 0);
  EXPECT_EQ(CalendarDayDiff(noon_today, early_today), 0);
  EXPECT_EQ(CalendarDayDiff(noon_today, late_yesterday), -1);
  // The serials are -1.75 and 0.25. Truncation gives days -1 and 0, hence 1; rounding down would
  // give -2 and a difference of 2.
  EXPECT_EQ(CalendarDayDiff(SerialFromParts({1899, 12, 29, 18, 0, 0}),
                            SerialFromParts({1899, 12, 30, 6, 0, 0})),
            1);
}

TEST(DateTime, WeekdayStartsOnSunday) {
  EXPECT_EQ(Weekday(SerialFromParts({2026, 12, 20})), 1);  // a Sunday
  EXPECT_EQ(Weekday(SerialFromParts({2026, 12, 21, 23, 0, 0})), 2);
  EXPECT_EQ(Weekday(SerialFromParts({2026, 12, 26})), 7);
  EXPECT_EQ(Weekday(0), 7);  // 1899-12-30 was a Saturday
  // Serial -6.5 belongs to day -6, a Sunday; rounding down to -7 would give Saturday.
  EXPECT_EQ(Weekday(SerialFromParts({1899, 12, 24, 12, 0, 0})), 1);
}

TEST(DateTime, ShortText) {
  EXPECT_EQ(ShortDateTimeText(SerialFromParts({2026, 12, 21, 9, 5, 7})), "2026-12-21 09:05:07");
  EXPECT_EQ(ShortDateTimeText(SerialFromParts({2026, 12, 21})), "2026-12-21");
  // Shown to the nearest second.
  EXPECT_EQ(ShortDateTimeText(SerialFromParts({2026, 12, 21, 23, 59, 59, 600})), "2026-12-22");
  // 400 ms round down to a whole second, while the 600 ms above carry through midnight and so drop
  // the time.
  EXPECT_EQ(ShortDateTimeText(SerialFromParts({2026, 12, 21, 10, 0, 0, 400})),
            "2026-12-21 10:00:00");
}

TEST(DateTime, FullTextKeepsTheTimeAndTheMillisecond) {
  struct Case {
    DateParts parts;
    const char* text;
  };
  const Case cases[] = {
      {{2026, 12, 21, 9, 5, 7}, "2026-12-21 09:05:07"},
      {{2026, 12, 21}, "2026-12-21 00:00:00"},  // midnight keeps its time
      {{2026, 12, 21, 9, 5, 7, 123}, "2026-12-21 09:05:07.123"},
      {{2026, 12, 21, 9, 5, 7, 5}, "2026-12-21 09:05:07.005"},
      {{2026, 12, 21, 23, 59, 59, 999}, "2026-12-21 23:59:59.999"},  // not rounded to the next day
      {{1899, 12, 29, 6, 0, 0, 250}, "1899-12-29 06:00:00.250"},
      {{99, 6, 1, 12, 0, 0}, "0099-06-01 12:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const double serial = SerialFromParts(c.parts);
    EXPECT_EQ(FullDateTimeText(serial), c.text);
    // What is written reads back as the same date-time.
    const std::optional<double> back = DateTimeFromText(FullDateTimeText(serial));
    ASSERT_TRUE(back);
    EXPECT_DOUBLE_EQ(*back, serial);
  }
}

TEST(DateTime, TimeOfDayTextCutsTheSecondsAsAClock) {
  EXPECT_EQ(TimeOfDayText(SerialFromParts({2026, 12, 21, 14, 2, 5})), "14:02:05");
  EXPECT_EQ(TimeOfDayText(SerialFromParts({2026, 12, 21, 14, 2, 5, 900})), "14:02:05");
  EXPECT_EQ(TimeOfDayText(SerialFromParts({2026, 12, 21, 23, 59, 59, 999})), "23:59:59");
  EXPECT_EQ(TimeOfDayText(SerialFromParts({2026, 12, 21})), "00:00:00");
}

TEST(DateTime, ParsesTheTextsDatabasesReturn) {
  struct Case {
    const char* text;
    DateParts parts;
  };
  const Case cases[] = {
      {"2026-12-21", {2026, 12, 21}},
      {"2026-12-21 09:05", {2026, 12, 21, 9, 5, 0}},
      {"2026-12-21 09:05:07", {2026, 12, 21, 9, 5, 7}},
      {"2026-12-21T09:05:07", {2026, 12, 21, 9, 5, 7}},
      {"2026-12-21 09:05:07.123", {2026, 12, 21, 9, 5, 7, 123}},
      {"2026-12-21 09:05:07.1", {2026, 12, 21, 9, 5, 7, 100}},
      {"2026-12-21 09:05:07.123456", {2026, 12, 21, 9, 5, 7, 123}},
      {" 2026-1-2 3:04:05 ", {2026, 1, 2, 3, 4, 5}},
      {"0099-06-01 00:00:00", {99, 6, 1}},
      {"0001-01-01", {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<double> serial = DateTimeFromText(c.text);
    ASSERT_TRUE(serial);
    EXPECT_DOUBLE_EQ(*serial, SerialFromParts(c.parts));
  }
  const char* const bad[] = {"",
                             "2026-12",
                             "2026-02-30",
                             "2026-12-21 25:00",
                             "2026/12/21",
                             "2026-12-21 10",
                             "12345",
                             "2026-12-21 10:00:",
                             "abc",
                             "2026-12-21x",
                             "2026-12-21 10:00:00+08",
                             "0000-12-31"};
  for (const char* text : bad) EXPECT_FALSE(DateTimeFromText(text)) << text;
}

TEST(DateTime, ParsesTheTimeOfDayOfATimeColumn) {
  struct Case {
    const char* text;
    DateParts parts;  // on day 0
  };
  const Case cases[] = {
      {"09:05:07", {1899, 12, 30, 9, 5, 7}},    {"00:00:00", {1899, 12, 30, 0, 0, 0}},
      {"23:59:59", {1899, 12, 30, 23, 59, 59}}, {"9:05", {1899, 12, 30, 9, 5, 0}},
      {" 10:00:00 ", {1899, 12, 30, 10, 0, 0}}, {"10:00:00.1234567", {1899, 12, 30, 10, 0, 0, 123}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<double> serial = TimeOfDayFromText(c.text);
    ASSERT_TRUE(serial);
    EXPECT_DOUBLE_EQ(*serial, SerialFromParts(c.parts));
  }
  EXPECT_DOUBLE_EQ(*TimeOfDayFromText("06:00:00"), 0.25);
  const char* const bad[] = {
      "",         "10",        "10:00:",    "24:00:00", "10:60:00",           "10:00:60",
      "-1:00:00", "10:00:00x", "10:00:00.", "abc",      "2026-12-21 10:00:00"};
  for (const char* text : bad) EXPECT_FALSE(TimeOfDayFromText(text)) << text;
}

}  // namespace
}  // namespace base
