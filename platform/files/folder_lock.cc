// How a folder lock that was not granted is told.
#include <cerrno>
#include <string>

#include "platform/files/folder_lock_wait.h"

namespace platform {

namespace {

// Whole seconds are told in seconds, anything else in milliseconds: 30000 gives "30 s", 1500 gives
// "1500 ms".
std::string PatienceText(std::chrono::milliseconds patience) {
  if (patience.count() % 1000 == 0) return std::to_string(patience.count() / 1000) + " s";
  return std::to_string(patience.count()) + " ms";
}

}  // namespace

// The waits report ETIMEDOUT and ECANCELED themselves, so these get wording of their own and keep
// `error` as their number; other errors go to base::SystemError.
base::Error LockWaitFailure(const std::string& what, int error,
                            std::chrono::milliseconds patience) {
  if (error == ETIMEDOUT) {
    return base::Error(error, what + ": the lock was not granted within " + PatienceText(patience));
  }
  if (error == ECANCELED) {
    return base::Error(error, what + ": the program stopped waiting for the lock");
  }
  return base::SystemError(what, error);
}

}  // namespace platform
