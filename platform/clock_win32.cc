// The local clock through GetLocalTime, and local time to Unix time through the system's own rule
// for its zone (TzSpecificLocalTimeToSystemTime), which Windows keeps for the machine, not the
// process.
#include <windows.h>

#include "base/datetime.h"
#include "platform/clock.h"
#include "platform/system_error_win32.h"

namespace platform {

namespace {

// FILETIME counts 100 ns since 1601-01-01 UTC; Unix time starts 11644473600 s later.
constexpr long long kTicksPerSecond = 10000000;
constexpr long long kUnixEpochTicks = 116444736000000000LL;

}  // namespace

double LocalNow() {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  base::DateParts parts;
  parts.year = local.wYear;
  parts.month = local.wMonth;
  parts.day = local.wDay;
  parts.hour = local.wHour;
  parts.minute = local.wMinute;
  parts.second = local.wSecond;
  parts.millisecond = local.wMilliseconds;
  return base::SerialFromParts(parts);
}

double UnixSecondsOfLocal(double serial) {
  const base::DateParts parts = base::PartsFromSerial(serial);
  SYSTEMTIME local{};
  local.wYear = static_cast<WORD>(parts.year);
  local.wMonth = static_cast<WORD>(parts.month);
  local.wDay = static_cast<WORD>(parts.day);
  local.wHour = static_cast<WORD>(parts.hour);
  local.wMinute = static_cast<WORD>(parts.minute);
  local.wSecond = static_cast<WORD>(parts.second);
  SYSTEMTIME utc{};
  FILETIME ticks{};
  if (!TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) ||
      !SystemTimeToFileTime(&utc, &ticks)) {
    throw LastWindowsError("cannot turn a local time into Unix time");
  }
  const long long since_1601 = static_cast<long long>(
      (static_cast<unsigned long long>(ticks.dwHighDateTime) << 32) | ticks.dwLowDateTime);
  const long long seconds = (since_1601 - kUnixEpochTicks) / kTicksPerSecond;
  return static_cast<double>(seconds) + parts.millisecond / 1000.0;
}

}  // namespace platform
