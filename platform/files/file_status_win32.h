// For the Windows files of this folder only: a file's version from its handle, and its name as
// the system takes it.
#ifndef KAVRO_PLATFORM_FILES_FILE_STATUS_WIN32_H_
#define KAVRO_PLATFORM_FILES_FILE_STATUS_WIN32_H_

#include <windows.h>

#include <string>

#include "platform/files/file_status.h"

namespace platform {

// The version of the open file: its volume's serial number and its index on that volume (which
// together name it as device and inode do), its size and its last write (100 ns ticks as
// nanoseconds). False with GetLastError() set when the handle cannot tell.
bool FileVersionOf(HANDLE file, FileVersion* version, BY_HANDLE_FILE_INFORMATION* info);

// `path` as the wide text the file calls take; throws base::Error (EINVAL) naming `what` for a
// path that is not UTF-8.
std::wstring SystemPath(const std::string& path, const char* what);

}  // namespace platform

#endif  // KAVRO_PLATFORM_FILES_FILE_STATUS_WIN32_H_
