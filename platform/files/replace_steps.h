// For the replacement files of this folder only (atomic_file_*.cc): the names of our temporaries
// in a server's folder, and the steps of a replacement as the test hooks of atomic_file_fault.h
// see them. Safe from any thread.
#ifndef KAVRO_PLATFORM_FILES_REPLACE_STEPS_H_
#define KAVRO_PLATFORM_FILES_REPLACE_STEPS_H_

#include <string>
#include <string_view>

#include "platform/files/atomic_file_fault.h"

namespace platform {

// ".kavro-<pid>-<n>.tmp": the pid says which process made it, the number tells its temporaries
// apart.
std::string TemporaryName(long pid);
bool IsOurTemporary(std::string_view name);

// Calls the step hook, if a test set one.
void ReachedStep(ReplaceStep step);

// True when a test asked for named temporaries from the start.
bool NamedTemporariesOnly();

}  // namespace platform

#endif  // KAVRO_PLATFORM_FILES_REPLACE_STEPS_H_
