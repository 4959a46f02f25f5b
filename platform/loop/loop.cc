// What the loops share on every system: the error line of a failure.
#include "platform/loop/loop.h"

#include <cstdio>

#include "base/error.h"
#include "platform/loop/log.h"

namespace platform {

std::string ReportFailure(const std::string& program_name, const std::exception& failure) {
  std::string line = base::ErrorLine(program_name, failure);
  std::fflush(stderr);  // after whatever the program wrote through stdio: this line comes last
  LogLine(Priority::kError, line);
  return line;
}

}  // namespace platform
