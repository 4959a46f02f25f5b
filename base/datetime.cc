#include "base/datetime.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "base/error.h"
#include "base/text.h"

namespace base {

namespace {

constexpr long long kMsPerDay = 86400000;
// Serials of 0001-01-01 and of the last millisecond of 9999-12-31: the years a database's
// date-time holds in four digits.
constexpr double kMinSerial = -693593.0;
constexpr double kMaxSerial = 2958465.0 + (kMsPerDay - 1) / double(kMsPerDay);

// 1899-12-30, the day of serial 0.
constexpr std::chrono::sys_days kSerialEpoch{std::chrono::year{1899} / 12 / 30};

std::chrono::year_month_day CivilDate(int year, int month, int day) {
  return {std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
          std::chrono::day{static_cast<unsigned>(day)}};
}

// A real date of the years the serials cover. The ranges come first: chrono keeps only a byte of
// a day or month, so day 257 would otherwise pass as the 1st.
bool ValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= 31 &&
         CivilDate(year, month, day).ok();
}

// Whole days from the day of serial 0 to a date, and back.
long long DaysFromEpoch(const std::chrono::year_month_day& date) {
  return (std::chrono::sys_days{date} - kSerialEpoch).count();
}
std::chrono::year_month_day DateFromEpoch(long long days) {
  return std::chrono::year_month_day{kSerialEpoch + std::chrono::days{days}};
}

void CheckSerial(double serial) {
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
  const std::chrono::year_month_day date = DateFromEpoch(days);
  p.year = static_cast<int>(date.year());
  p.month = static_cast<int>(static_cast<unsigned>(date.month()));
  p.day = static_cast<int>(static_cast<unsigned>(date.day()));
  p.millisecond = static_cast<int>(ms % 1000);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.hour = static_cast<int>(ms / 3600000);
  return p;
}

// Reads 1 to `max_digits` digits; false when there are none.
bool ReadNumber(std::string_view s, size_t* pos, int max_digits, int* out) {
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

bool Expect(std::string_view s, size_t* pos, char c) {
  if (*pos < s.size() && s[*pos] == c) {
    ++*pos;
    return true;
  }
  return false;
}

// Reads "HH:MM[:SS[.fff]]" from `pos` into the time fields of `p`; false when it is not there.
// Any number of fraction digits: the millisecond is kept, the rest dropped.
bool ReadTimeOfDay(std::string_view s, size_t* pos, DateParts* p) {
  if (!ReadNumber(s, pos, 2, &p->hour) || !Expect(s, pos, ':') ||
      !ReadNumber(s, pos, 2, &p->minute)) {
    return false;
  }
  if (!Expect(s, pos, ':')) return true;
  if (!ReadNumber(s, pos, 2, &p->second)) return false;
  if (!Expect(s, pos, '.')) return true;
  int digits = 0;
  while (*pos < s.size() && s[*pos] >= '0' && s[*pos] <= '9') {
    if (digits < 3) p->millisecond = p->millisecond * 10 + (s[*pos] - '0');
    ++*pos;
    ++digits;
  }
  for (int i = digits; i < 3; ++i) p->millisecond *= 10;
  return digits > 0;
}

bool ValidTimeOfDay(const DateParts& p) { return p.hour <= 23 && p.minute <= 59 && p.second <= 59; }

std::string Printed(const char* format, int a, int b, int c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, format, a, b, c);
  return buffer;
}

std::string DateText(const DateParts& p) {
  return Printed("%04d-%02d-%02d", p.year, p.month, p.day);
}

std::string TimeText(const DateParts& p) {
  return Printed("%02d:%02d:%02d", p.hour, p.minute, p.second);
}

}  // namespace

double SerialFromParts(const DateParts& p) {
  if (!ValidDate(p.year, p.month, p.day) || p.hour < 0 || p.hour > 23 || p.minute < 0 ||
      p.minute > 59 || p.second < 0 || p.second > 59 || p.millisecond < 0 || p.millisecond > 999) {
    throw Error(kTypeMismatch, "date-time out of range");
  }
  const long long days = DaysFromEpoch(CivilDate(p.year, p.month, p.day));
  const long long ms = ((p.hour * 60LL + p.minute) * 60 + p.second) * 1000 + p.millisecond;
  const double fraction = double(ms) / double(kMsPerDay);
  return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

DateParts PartsFromSerial(double serial) { return PartsFromSerialRounded(serial, 1); }

long CalendarDayDiff(double from, double to) {
  long long from_days = 0;
  long long to_days = 0;
  long long ms = 0;
  SplitSerial(from, 1, &from_days, &ms);
  SplitSerial(to, 1, &to_days, &ms);
  return static_cast<long>(to_days - from_days);
}

int Weekday(double serial) {
  long long days = 0;
  long long ms = 0;
  SplitSerial(serial, 1, &days, &ms);
  const std::chrono::weekday day{kSerialEpoch + std::chrono::days{days}};
  return static_cast<int>(day.c_encoding()) + 1;  // Sunday = 1
}

std::string ShortDateTimeText(double serial) {
  const DateParts p = PartsFromSerialRounded(serial, 1000);  // shown to the nearest second
  if (p.hour == 0 && p.minute == 0 && p.second == 0) return DateText(p);
  return DateText(p) + " " + TimeText(p);
}

std::string FullDateTimeText(double serial) {
  const DateParts p = PartsFromSerial(serial);
  std::string text = DateText(p) + " " + TimeText(p);
  if (p.millisecond != 0) {
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03d", p.millisecond);
    text += fraction;
  }
  return text;
}

std::string TimeOfDayText(double serial) { return TimeText(PartsFromSerial(serial)); }

std::optional<double> DateTimeFromText(std::string_view text) {
  const std::string_view s = Trim(text, " ");
  size_t pos = 0;
  DateParts p;
  if (s.size() < 8 || !ReadNumber(s, &pos, 4, &p.year) || pos != 4 || !Expect(s, &pos, '-') ||
      !ReadNumber(s, &pos, 2, &p.month) || !Expect(s, &pos, '-') ||
      !ReadNumber(s, &pos, 2, &p.day)) {
    return std::nullopt;
  }
  if (pos < s.size()) {
    if (!(Expect(s, &pos, ' ') || Expect(s, &pos, 'T'))) return std::nullopt;
    if (!ReadTimeOfDay(s, &pos, &p) || pos != s.size()) return std::nullopt;
  }
  if (!ValidDate(p.year, p.month, p.day) || !ValidTimeOfDay(p)) return std::nullopt;
  return SerialFromParts(p);
}

std::optional<double> TimeOfDayFromText(std::string_view text) {
  const std::string_view s = Trim(text, " ");
  size_t pos = 0;
  DateParts p;  // day 0
  if (!ReadTimeOfDay(s, &pos, &p) || pos != s.size() || !ValidTimeOfDay(p)) return std::nullopt;
  return SerialFromParts(p);
}

}  // namespace base
