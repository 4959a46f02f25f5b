// The replacement's look-ahead on Windows: the folder and the file by their attributes. Whether
// the access control lists let this process write is found by the replacement itself: Windows
// gives no answer to that question short of trying.
#include <windows.h>

#include <cerrno>

#include "platform/files/file_path.h"
#include "platform/files/file_status_win32.h"
#include "platform/files/replace_check.h"
#include "platform/system_error_win32.h"

namespace platform {

namespace {

bool Missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

}  // namespace

std::optional<base::Error> ReplaceProblem(const std::string& path, bool must_exist) {
  const std::string target = WriteTarget(path);
  const std::string folder = FolderOfPath(target);
  const DWORD folder_attributes = GetFileAttributesW(SystemPath(folder, "cannot write in").c_str());
  if (folder_attributes == INVALID_FILE_ATTRIBUTES) {
    return LastWindowsError("cannot write in " + folder);
  }
  if (!(folder_attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return base::SystemError("cannot write in " + folder, ENOTDIR);
  }
  const DWORD attributes = GetFileAttributesW(SystemPath(target, "cannot write").c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (Missing(error) && !must_exist) return std::nullopt;
    return WindowsError("cannot write " + target, error);
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY)
    return base::SystemError("cannot write " + target, EINVAL);
  if (attributes & FILE_ATTRIBUTE_READONLY)
    return base::SystemError("cannot write " + target, EACCES);
  return std::nullopt;
}

}  // namespace platform
