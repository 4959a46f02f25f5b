// A look, before anything is written, at whether TryReplaceFile (atomic_file.h) could replace a
// file now, run by this process: for a configuration check that must find what a pass would fail
// on without changing anything. Plain functions of their arguments and of the disk: safe from any
// thread.
#ifndef KAVRO_PLATFORM_FILES_REPLACE_CHECK_H_
#define KAVRO_PLATFORM_FILES_REPLACE_CHECK_H_

#include <optional>
#include <string>

#include "base/error.h"

namespace platform {

// Why a replacement of the file at `path` would fail, or nullopt when nothing is seen to stop
// it: the folder it is made in (that of WriteTarget(path)) missing, not a folder, or not one this
// process may write in; the file, when it is there, not a regular file, one this process may not
// write, or one whose owner or group it could not give the new file. A missing file fails only
// when `must_exist`. The failure is numbered with the errno and names the file or the folder, in
// the words the replacement itself would use. Looks only: nothing is opened for writing.
std::optional<base::Error> ReplaceProblem(const std::string& path, bool must_exist);

}  // namespace platform

#endif  // KAVRO_PLATFORM_FILES_REPLACE_CHECK_H_
