// For the POSIX files of this folder only: the version of a file from its stat(2) status.
#ifndef KAVRO_PLATFORM_FILES_FILE_STATUS_POSIX_H_
#define KAVRO_PLATFORM_FILES_FILE_STATUS_POSIX_H_

#include <sys/stat.h>

#include "platform/files/file_status.h"

namespace platform {

FileVersion FileVersionOf(const struct stat& status);

}  // namespace platform

#endif  // KAVRO_PLATFORM_FILES_FILE_STATUS_POSIX_H_
