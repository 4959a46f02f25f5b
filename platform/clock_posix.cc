/*
 * Moves between the C library's broken-down local time and date-time serials, with base::DateParts
 * as the step between, and throws base::SystemError when the library cannot convert.
 */
#include "platform/clock.h"

#include <time.h>

#include <cerrno>

#include "base/datetime.h"
#include "base/error.h"

namespace platform {

double LocalNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  if (localtime_r(&now.tv_sec, &local) == nullptr) {
    throw base::SystemError("cannot read the local clock", errno);
  }
  base::DateParts parts;
  parts.year = local.tm_year + 1900;
  parts.month = local.tm_mon + 1;
  parts.day = local.tm_mday;
  parts.hour = local.tm_hour;
  parts.minute = local.tm_min;
  parts.second = local.tm_sec;
  // Integer division drops the remainder: 999999999 ns gives 999, so the field stays below 1000.
  parts.millisecond = static_cast<int>(now.tv_nsec / 1000000);
  return base::SerialFromParts(parts);
}

double UnixSecondsOfLocal(double serial) {
  const base::DateParts parts = base::PartsFromSerial(serial);
  tm local{};
  local.tm_year = parts.year - 1900;
  local.tm_mon = parts.month - 1;
  local.tm_mday = parts.day;
  local.tm_hour = parts.hour;
  local.tm_min = parts.minute;
  local.tm_sec = parts.second;
  local.tm_isdst = -1;  // whether summer time applies is the zone's business
  // mktime also returns -1 for a valid time, 23:59:59 UTC on 1969-12-31, so errno, cleared here,
  // tells failure apart.
  errno = 0;
  const time_t seconds = mktime(&local);
  if (seconds == static_cast<time_t>(-1) && errno != 0) {
    throw base::SystemError("cannot turn a local time into Unix time", errno);
  }
  return static_cast<double>(seconds) + parts.millisecond / 1000.0;
}

}  // namespace platform
