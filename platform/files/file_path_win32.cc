// Windows paths: '\' and '/' both separate, a drive ("C:") or a share ("\\server\share") roots
// a path, and GetFinalPathNameByHandleW resolves a symbolic link.
#include <windows.h>

#include "base/wide_text.h"
#include "platform/files/file_path.h"
#include "platform/system_error_win32.h"

namespace platform {

const char kPathSeparator[] = "\\";

namespace {

size_t LastSeparator(std::string_view path) { return path.find_last_of("\\/"); }

// "\\?\C:\x" and "\\?\UNC\server\share\x", as the system hands final paths out, in the form
// every other call and every reader of a log knows: "C:\x", "\\server\share\x".
std::wstring WithoutLongPrefix(std::wstring path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
  if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

}  // namespace

std::string FolderOfPath(std::string_view path) {
  const size_t separator = LastSeparator(path);
  if (separator == std::string_view::npos) {
    // "C:name" lies in the current folder of drive C.
    if (path.size() >= 2 && path[1] == ':') return std::string(path.substr(0, 2));
    return ".";
  }
  // The root keeps its separator: "C:" alone is the drive's current folder, not its root.
  const bool root = separator == 0 || (separator == 2 && path[1] == ':');
  return std::string(path.substr(0, root ? separator + 1 : separator));
}

std::string NameOfPath(std::string_view path) {
  size_t separator = LastSeparator(path);
  if (separator == std::string_view::npos && path.size() >= 2 && path[1] == ':') separator = 1;
  return std::string(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

std::string WriteTarget(const std::string& path) {
  std::wstring wide;
  try {
    wide = base::WideFromUtf8(path);
  } catch (const base::Error&) {
    return path;  // the write itself says what is wrong with the name
  }
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return path;
  }
  // Opened through the link: the handle is the file it names.
  const UniqueHandle file(CreateFileW(wide.c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return path;  // a dangling link is replaced by the file
  std::wstring final_path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(
        file.get(), final_path.data(), static_cast<DWORD>(final_path.size()), FILE_NAME_NORMALIZED);
    if (length == 0) return path;
    if (length < final_path.size()) {
      final_path.resize(length);
      break;
    }
    final_path.resize(length + 1);
  }
  return base::Utf8FromWide(WithoutLongPrefix(final_path));
}

}  // namespace platform
