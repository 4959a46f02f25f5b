// The executable's folder from GetModuleFileNameW; the rest through the system's calls.
#include <windows.h>

#include <string>

#include "base/wide_text.h"
#include "platform/program_folder.h"
#include "platform/system_error_win32.h"

namespace platform {

std::string ProgramFolder() {
  // A path may be longer than MAX_PATH (\\?\ paths): grow until it fits.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) throw LastWindowsError("cannot find the program's folder");
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const size_t separator = path.find_last_of(L"\\/");
  if (separator == std::wstring::npos)
    throw WindowsError("cannot find the program's folder", ERROR_BAD_PATHNAME);
  // A program at the root of a drive lives in "C:\", not in "C:", which names a drive's current
  // folder.
  const bool root = separator == 2 && path[1] == L':';
  return base::Utf8FromWide(path.substr(0, root ? separator + 1 : separator));
}

void EnterFolder(const std::string& folder) {
  if (!SetCurrentDirectoryW(base::WideFromUtf8(folder).c_str())) {
    throw LastWindowsError("cannot enter " + folder);
  }
}

long ProcessId() { return static_cast<long>(GetCurrentProcessId()); }

}  // namespace platform
