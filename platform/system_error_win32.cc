// Windows errors as errno values, and the system's text for those that have none.
#include "platform/system_error_win32.h"

#include <cerrno>
#include <string>

#include "base/wide_text.h"

namespace platform {

namespace {

// Searched from the top, so the first row with a code decides. Several codes may share one errno,
// but no row may give 0, which ErrnoOfWindowsError returns for a code not listed.
constexpr struct {
  DWORD code;
  int number;
} kErrnoOf[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_BAD_NETPATH, ENOENT},
    {ERROR_BAD_NET_NAME, ENOENT},
    {ERROR_INVALID_DRIVE, ENOENT},
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_SHARING_VIOLATION, EACCES},
    {ERROR_LOCK_VIOLATION, EACCES},
    {ERROR_PRIVILEGE_NOT_HELD, EPERM},
    {ERROR_WRITE_PROTECT, EROFS},
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_DIRECTORY, ENOTDIR},
    {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
    {ERROR_INVALID_NAME, EINVAL},
    {ERROR_BAD_PATHNAME, EINVAL},
    {ERROR_INVALID_PARAMETER, EINVAL},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_BUFFER_OVERFLOW, ENAMETOOLONG},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_OUTOFMEMORY, ENOMEM},
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
    {ERROR_FILE_TOO_LARGE, EFBIG},
    {ERROR_CRC, EIO},
    {ERROR_READ_FAULT, EIO},
    {ERROR_WRITE_FAULT, EIO},
    {ERROR_GEN_FAILURE, EIO},
};

std::string SystemText(DWORD code) {
  wchar_t* text = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
  // `text`, hence the cast; LocalFree must release it. Inserts such as %1 stay as they are, since
  // no arguments are passed.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring wide = length > 0 ? std::wstring(text, length) : std::wstring();
  if (text != nullptr) LocalFree(text);
  // System messages usually end in a full stop and a line break: "Access is denied.\r\n" becomes
  // "Access is denied".
  while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L'.' ||
                           wide.back() == L' ')) {
    wide.pop_back();
  }
  if (wide.empty()) return "Windows error " + std::to_string(code);
  // Text that cannot be converted falls back to the number, so that describing one failure does
  // not raise another.
  try {
    return base::Utf8FromWide(wide);
  } catch (const base::Error&) {
    return "Windows error " + std::to_string(code);
  }
}

}  // namespace

int ErrnoOfWindowsError(DWORD code) {
  for (const auto& known : kErrnoOf) {
    if (known.code == code) return known.number;
  }
  return 0;
}

base::Error WindowsError(std::string_view context, DWORD code) {
  if (const int number = ErrnoOfWindowsError(code); number != 0) {
    return base::SystemError(context, number);
  }
  // The number stays the Windows one: an unlisted 1060 gives error 1060. As long has 32 bits on
  // Windows, codes from 0x80000000 up become negative.
  return base::Error(static_cast<long>(code), std::string(context) + ": " + SystemText(code));
}

// Call it straight after the failed call, as a later Windows call may overwrite the thread's last
// error.
base::Error LastWindowsError(std::string_view context) {
  return WindowsError(context, GetLastError());
}

}  // namespace platform
