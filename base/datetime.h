// Date-time serials: days since 1899-12-30 00:00 as a double, the time of day as the fraction;
// their parts, and the one place where they are written as text and read back from it.
// All clocks in the system are local time without a zone.
// Plain functions of their arguments: safe from any thread.
#ifndef KAVRO_BASE_DATETIME_H_
#define KAVRO_BASE_DATETIME_H_

#include <optional>
#include <string>
#include <string_view>

namespace base {

struct DateParts {
  int year = 1899;
  int month = 12;
  int day = 30;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// Builds a serial; fails with kTypeMismatch for a date outside 0001-01-01 .. 9999-12-31.
double SerialFromParts(const DateParts& parts);
// Splits a serial into its parts, rounded to the millisecond.
DateParts PartsFromSerial(double serial);

// Whole days from the date of `from` to the date of `to`, ignoring the time of day: today 0,
// yesterday to today 1.
long CalendarDayDiff(double from, double to);
// Day of the week, Sunday = 1 .. Saturday = 7.
int Weekday(double serial);

// The short date-time text, as a date-time joins a larger text: "YYYY-MM-DD HH:MM:SS" to the
// nearest second, the date alone at midnight.
std::string ShortDateTimeText(double serial);
// The full date-time text, as a date-time goes to a database that takes it as text:
// "YYYY-MM-DD HH:MM:SS" always, and ".fff" after it when the millisecond is not 0, so that
// nothing of the value is lost.
std::string FullDateTimeText(double serial);
// The time of day "HH:MM:SS", the seconds cut as a clock shows them (14:02:05.9 is 14:02:05).
std::string TimeOfDayText(double serial);

// The serial of a date-time in the texts databases return: "YYYY-MM-DD" or
// "YYYY-MM-DD HH:MM[:SS[.fff]]" (a "T" may stand for the blank; blanks around it and fraction
// digits past the millisecond are allowed); nullopt for any other text.
std::optional<double> DateTimeFromText(std::string_view text);
// The time of day "HH:MM[:SS[.fff]]" of a time column, with the same rules, as the fraction of a
// day (a serial on day 0); nullopt for any other text.
std::optional<double> TimeOfDayFromText(std::string_view text);

}  // namespace base

#endif  // KAVRO_BASE_DATETIME_H_
