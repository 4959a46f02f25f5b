// For the POSIX files of this folder only: the walk from a FileBelow's folder to the folder that
// holds its file (file_below_walk.h), and how the files found there are told apart.
#ifndef KAVRO_PLATFORM_FILES_FILE_BELOW_POSIX_H_
#define KAVRO_PLATFORM_FILES_FILE_BELOW_POSIX_H_

#include <sys/stat.h>

#include <string>

#include "base/error.h"
#include "platform/files/file_below.h"
#include "platform/files/file_below_walk.h"

namespace platform {

// Opens the folder that holds `file` (O_RDONLY | O_DIRECTORY | O_CLOEXEC): its trusted folder as
// any path is opened, each name below it without following a link. -1 with *problem set
// otherwise; ENOENT when a name on the way is missing.
int OpenHoldingFolder(const FileBelow& file, WalkProblem* problem);

// What a file of `mode` is, for a failure: "a symbolic link", "a folder", "a FIFO", "a socket",
// "a device", "a regular file".
const char* KindOf(mode_t mode);

// The failure of `what` ("cannot read the user file in /srv/real1/users") on a file of `mode`
// that is not a regular one: ELOOP for a link, EISDIR for a folder, EINVAL for anything else.
base::Error NotRegular(const std::string& what, mode_t mode);

}  // namespace platform

#endif  // KAVRO_PLATFORM_FILES_FILE_BELOW_POSIX_H_
