/*
 * Sets PGAPPNAME for this process unless it exists, even empty.
 */
#include <stdlib.h>

#include "platform/connection_name.h"

namespace platform {

void NameDatabaseConnections(const std::string& program) {
  setenv("PGAPPNAME", program.c_str(), /*overwrite=*/0);
}

}  // namespace platform
