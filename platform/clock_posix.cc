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
  parts.millisecond = static_cast<int>(now.tv_nsec / 1000000);
  return base::SerialFromParts(parts);
}

}  // namespace platform
