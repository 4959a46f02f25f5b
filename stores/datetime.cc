/*
 * Converts between date-time serials (a double counting days from 1899-12-30, with the time of day
 * as its fraction), calendar fields and text. Reading a serial goes through SplitSerial, which
 * checks the range and rounds to whole units, and then, where calendar fields are wanted, through
 * CivilFromDays. Writing one goes through SerialFromParts, in which ParseDateTimeText also ends. A
 * serial or field out of range throws kTypeMismatch, while text that does not parse gives false.
 */
#include "stores/datetime.h"

#include <cmath>
#include <cstdio>

#include "stores/error.h"

namespace stores {

namespace {

constexpr long long kMsPerDay = 86400000;
// Serials of 0100-01-01 and of the last millisecond of 9999-12-31.
constexpr double kMinSerial = -657434.0;
constexpr double kMaxSerial = 2958465.0 + (kMsPerDay - 1) / double(kMsPerDay);

// Days from 1970-01-01 to a civil date, proleptic Gregorian (H. Hinnant's algorithm).
constexpr long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // Years are counted from March, so that a leap day falls at the end of its year and the month
  // lengths follow one formula. January and February therefore belong to the year before.
  y -= m <= 2 ? 1 : 0;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years or 146097 days, and 719468 is the distance from 0000-03-01 to 1970-01-01.
  // For 1899-12-30: era 4, year 299 of it, day 304 of that year, day 109511 of the era, so 584388
  // + 109511 - 719468 = -25569.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The inverse of DaysFromCivil, by the same March-based eras. The corrections in the year's
// formula take out the leap days before dividing by 365.
void CivilFromDays(long long z, int* year, int* month, int* day) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (m <= 2 ? 1 : 0));
  *month = static_cast<int>(m);
  *day = static_cast<int>(d);
}

// 1899-12-30, the day of serial 0, counted from 1970-01-01.
constexpr long long kEpochDays = DaysFromCivil(1899, 12, 30);

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

void CheckSerial(double serial) {
  // Times on the first day, 0100-01-01, lie below its own serial, since the fraction counts away
  // from zero, so the lower limit is one day further down. The finite test also stops NaN, which
  // would pass both comparisons.
  if (!std::isfinite(serial) || serial < kMinSerial - 1 || serial > kMaxSerial + 1e-9) {
    throw Error(kTypeMismatch, "date-time serial out of range");
  }
}

// A serial as whole days and milliseconds of the day. Before serial 0 the whole part counts the
// days backwards while the fraction still counts the time forwards: -1.25 is 1899-12-29 06:00.
// The time is rounded to a multiple of `unit_ms`.
void SplitSerial(double serial, long long unit_ms, long long* days, long long* ms) {
  CheckSerial(serial);
  const double units_per_day = double(kMsPerDay) / double(unit_ms);
  if (serial >= 0) {
    // Rounding days and time in one go lets a time that rounds up to midnight carry into the next
    // day: 1.9999999999 becomes 172800000 ms, day 2 at 0 ms.
    const long long total = std::llround(serial * units_per_day) * unit_ms;
    *days = total / kMsPerDay;
    *ms = total % kMsPerDay;
    return;
  }
  const double whole = std::trunc(serial);
  *days = static_cast<long long>(whole);
  *ms = std::llround((whole - serial) * units_per_day) * unit_ms;
  if (*ms >= kMsPerDay) {  // rounded up to the next midnight, which lies one day further back
    *days -= 1;
    *ms = 0;
  }
}

DateParts PartsFromSerialRounded(double serial, long long unit_ms) {
  long long days = 0;
  long long ms = 0;
  SplitSerial(serial, unit_ms, &days, &ms);
  DateParts p;
  CivilFromDays(days + kEpochDays, &p.year, &p.month, &p.day);
  p.millisecond = static_cast<int>(ms % 1000);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.hour = static_cast<int>(ms / 3600000);
  return p;
}

// Reads 1 to `max_digits` digits; false when there are none.
bool ReadNumber(const std::string& s, size_t* pos, int max_digits, int* out) {
  int value = 0;
  int n = 0;
  while (*pos < s.size() && n < max_digits && s[*pos] >= '0' && s[*pos] <= '9') {
    value = value * 10 + (s[*pos] - '0');
    ++*pos;
    ++n;
  }
  *out = value;
  return n > 0;
}

bool Expect(const std::string& s, size_t* pos, char c) {
  if (*pos < s.size() && s[*pos] == c) {
    ++*pos;
    return true;
  }
  return false;
}

}  // namespace

double SerialFromParts(const DateParts& p) {
  if (p.year < 100 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1 ||
      p.day > DaysInMonth(p.year, p.month) || p.hour < 0 || p.hour > 23 || p.minute < 0 ||
      p.minute > 59 || p.second < 0 || p.second > 59 || p.millisecond < 0 || p.millisecond > 999) {
    throw Error(kTypeMismatch, "date-time out of range");
  }
  const long long days =
      DaysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day)) -
      kEpochDays;
  const long long ms = ((p.hour * 60LL + p.minute) * 60 + p.second) * 1000 + p.millisecond;
  const double fraction = double(ms) / double(kMsPerDay);
  // Before serial 0 the time is subtracted, as SplitSerial expects: 1899-12-29 06:00 is -1.25, not
  // -0.75.
  return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

DateParts PartsFromSerial(double serial) { return PartsFromSerialRounded(serial, 1); }

// Counts the midnights between the two, not spans of 24 hours: from 0.75 to 1.25 is 1, though only
// half a day passes. Negative when `to` lies on an earlier day.
long CalendarDayDiff(double from, double to) {
  long long from_days = 0;
  long long to_days = 0;
  long long ms = 0;
  SplitSerial(from, 1, &from_days, &ms);
  SplitSerial(to, 1, &to_days, &ms);
  return static_cast<long>(to_days - from_days);
}

// Returns 1 for Sunday to 7 for Saturday. Before serial 0 the first % can give a negative
// remainder, which the added 7 corrects: day -8 gives -2, then 5, so 6, a Friday.
int Weekday(double serial) {
  long long days = 0;
  long long ms = 0;
  SplitSerial(serial, 1, &days, &ms);
  // Serial 0 was a Saturday (7).
  return static_cast<int>(((days + 6) % 7 + 7) % 7) + 1;
}

std::string ShortDateTimeText(double serial) {
  const DateParts p = PartsFromSerialRounded(serial, 1000);  // shown to the nearest second
  char buffer[32];
  if (p.hour == 0 && p.minute == 0 && p.second == 0) {
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", p.year, p.month, p.day);
  } else {
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day,
                  p.hour, p.minute, p.second);
  }
  return buffer;
}

bool ParseDateTimeText(const std::string& text, double* serial) {
  size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return false;
  const size_t end = text.find_last_not_of(' ') + 1;
  const std::string s = text.substr(begin, end - begin);
  size_t pos = 0;
  DateParts p;
  if (s.size() < 8 || !ReadNumber(s, &pos, 4, &p.year) || pos != 4 || !Expect(s, &pos, '-') ||
      !ReadNumber(s, &pos, 2, &p.month) || !Expect(s, &pos, '-') ||
      !ReadNumber(s, &pos, 2, &p.day)) {
    return false;
  }
  p.hour = p.minute = p.second = p.millisecond = 0;
  if (pos < s.size()) {
    if (!(Expect(s, &pos, ' ') || Expect(s, &pos, 'T'))) return false;
    if (!ReadNumber(s, &pos, 2, &p.hour) || !Expect(s, &pos, ':') ||
        !ReadNumber(s, &pos, 2, &p.minute)) {
      return false;
    }
    if (Expect(s, &pos, ':')) {
      if (!ReadNumber(s, &pos, 2, &p.second)) return false;
      if (Expect(s, &pos, '.')) {
        // Any number of fraction digits; the millisecond is kept, the rest dropped.
        int digits = 0;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
          if (digits < 3) p.millisecond = p.millisecond * 10 + (s[pos] - '0');
          ++pos;
          ++digits;
        }
        if (digits == 0) return false;
        // Pads a short fraction to milliseconds: .5 reads as 5 and becomes 500.
        for (int i = digits; i < 3; ++i) p.millisecond *= 10;
      }
    }
    if (pos != s.size()) return false;
  }
  // The same limits as in SerialFromParts, tested here so that text such as 2023-02-29 returns
  // false instead of throwing. Numbers read from digits alone cannot be negative, so the times
  // need no lower limit.
  if (p.year < 100 || p.month < 1 || p.month > 12 || p.day < 1 ||
      p.day > DaysInMonth(p.year, p.month) || p.hour > 23 || p.minute > 59 || p.second > 59) {
    return false;
  }
  *serial = SerialFromParts(p);
  return true;
}

}  // namespace stores
