// Readiness where there is no service manager to tell.
#include "platform/service.h"

namespace platform {

void NotifyReady() {}

}  // namespace platform
