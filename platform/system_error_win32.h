// For the Windows files of platform/ only: a failed Windows call as the base::Error the headers
// promise, numbered with the errno that means the same (so that a caller, a test or an operator
// reads one number on both systems), and a handle closed with its owner. Plain functions: safe
// from any thread; a UniqueHandle belongs to the thread that owns it.
#ifndef KAVRO_PLATFORM_SYSTEM_ERROR_WIN32_H_
#define KAVRO_PLATFORM_SYSTEM_ERROR_WIN32_H_

#include <windows.h>

#include <string_view>

#include "base/error.h"

namespace platform {

// The errno that says what the Windows error `code` says (EACCES for ERROR_ACCESS_DENIED,
// ENOENT for ERROR_PATH_NOT_FOUND), or 0 when none does.
int ErrnoOfWindowsError(DWORD code);

// "<context>: <reason>", numbered with ErrnoOfWindowsError(code) as base::SystemError numbers
// it; an error without an errno keeps its Windows number and the system's own text.
base::Error WindowsError(std::string_view context, DWORD code);

// The same for the calling thread's last error (GetLastError).
base::Error LastWindowsError(std::string_view context);

class UniqueHandle {
 public:
  // Takes `handle`, which may be INVALID_HANDLE_VALUE or null (a call that failed: see valid()).
  explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
  ~UniqueHandle() {
    if (valid()) CloseHandle(handle_);
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }

 private:
  HANDLE handle_;
};

}  // namespace platform

#endif  // KAVRO_PLATFORM_SYSTEM_ERROR_WIN32_H_
