// Date-time serials: days since 1899-12-30 00:00 as a double, the time of day as the fraction.
// All clocks in the system are local time without a zone.
// Plain functions of their arguments: safe from any thread.
#ifndef KAVRO_BASE_DATETIME_H_
#define KAVRO_BASE_DATETIME_H_

#include <string>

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

// Builds a serial; fails with kTypeMismatch for a date outside 100-01-01 .. 9999-12-31.
double SerialFromParts(const DateParts& parts);
// Splits a serial into its parts, rounded to the millisecond.
DateParts PartsFromSerial(double serial);

// Whole days from the date of `from` to the date of `to`, ignoring the time of day: today 0,
// yesterday to today 1.
long CalendarDayDiff(double from, double to);
// Day of the week, Sunday = 1 .. Saturday = 7.
int Weekday(double serial);

// The short date-time text: "YYYY-MM-DD HH:MM:SS", the date alone at midnight.
std::string ShortDateTimeText(double serial);
// Parses "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.fff]]" (a "T" may stand for the blank); false if
// the text is not such a date-time.
bool ParseDateTimeText(const std::string& text, double* serial);

}  // namespace base

#endif  // KAVRO_BASE_DATETIME_H_
