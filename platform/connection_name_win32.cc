/*
 * Sets PGAPPNAME only when the environment lacks it.
 */
#include <stdlib.h>

#include "platform/connection_name.h"

namespace platform {

void NameDatabaseConnections(const std::string& program) {
  size_t length = 0;
  // The length counts the terminator, so zero means unset.
  if (getenv_s(&length, nullptr, 0, "PGAPPNAME") == 0 && length != 0) return;
  _putenv_s("PGAPPNAME", program.c_str());
}

}  // namespace platform
