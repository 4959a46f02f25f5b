// The loaded library's path from the module that holds the address (GetModuleHandleExW) and its
// file name (GetModuleFileNameW).
#include <windows.h>

#include <string>

#include "base/error.h"
#include "base/wide_text.h"
#include "platform/com/library_path.h"

namespace platform {

bool LoadedLibraryPath(const void* address, std::string* path) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCWSTR>(address), &module)) {
    return false;
  }
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return false;
    if (length < name.size()) {
      name.resize(length);
      break;
    }
    name.resize(name.size() * 2);
  }
  try {
    *path = base::Utf8FromWide(name);
  } catch (const base::Error&) {
    return false;
  }
  return true;
}

}  // namespace platform
