// For the files of this folder only: why a walk from a FileBelow's trusted folder to the folder
// that holds its file stopped, and the failure a reader or writer reports for it. The walk itself
// is the system's (file_below_posix.h, file_below_win32.h). Plain value type and function: safe
// from any thread.
#ifndef KAVRO_PLATFORM_FILES_FILE_BELOW_WALK_H_
#define KAVRO_PLATFORM_FILES_FILE_BELOW_WALK_H_

#include <string>

#include "base/error.h"

namespace platform {

// Why the walk stopped: the errno, the path where it stopped, and what stands there.
struct WalkProblem {
  int number = 0;
  std::string path;
  std::string reason;  // "is a symbolic link", "is not a folder", or the errno's text
};

// "<what>: " + the problem, the path left out where it is `holding` itself ("cannot write in
// /srv/real1/users: it is a symbolic link"), kept where it lies further up.
base::Error WalkFailure(const std::string& what, const std::string& holding,
                        const WalkProblem& problem);

// The failure of `what` ("cannot read the user file in /srv/real1/users") on a file that is not a
// regular one, `kind` saying what it is ("a symbolic link", "a folder", "a FIFO", "a socket", "a
// device"): ELOOP for a link, EISDIR for a folder, EINVAL for anything else.
base::Error NotRegular(const std::string& what, const std::string& kind);

}  // namespace platform

#endif  // KAVRO_PLATFORM_FILES_FILE_BELOW_WALK_H_
