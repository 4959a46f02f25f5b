// For the files of this folder only: how a folder lock that was not granted is told, the same on
// every system (folder_lock.h). Plain function: safe from any thread.
#ifndef KAVRO_PLATFORM_FILES_FOLDER_LOCK_WAIT_H_
#define KAVRO_PLATFORM_FILES_FOLDER_LOCK_WAIT_H_

#include <chrono>
#include <string>

#include "base/error.h"

namespace platform {

// `what` ("cannot lock the folder of <file>") and why the wait ended: ETIMEDOUT, "the lock was
// not granted within 30 s"; ECANCELED, "the program stopped waiting for the lock"; any other
// errno, its own text.
base::Error LockWaitFailure(const std::string& what, int error, std::chrono::milliseconds patience);

}  // namespace platform

#endif  // KAVRO_PLATFORM_FILES_FOLDER_LOCK_WAIT_H_
