// File identities and stamps from the file's handle: its volume's serial number and its index
// there name it; its size, last write and last change (which a write that puts the last write
// time back still moves) tell one state from the next.
#include <windows.h>

#include "base/error.h"
#include "base/wide_text.h"
#include "stores/file_stamp.h"

namespace stores {

namespace {

// The handle's information for the regular file at `path`; false when there is none.
bool Information(const std::string& path, BY_HANDLE_FILE_INFORMATION* info,
                 FILE_BASIC_INFO* times = nullptr) {
  std::wstring wide;
  try {
    wide = base::WideFromUtf8(path);
  } catch (const base::Error&) {
    return false;
  }
  const HANDLE file =
      CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool known =
      GetFileInformationByHandle(file, info) != 0 &&
      (times == nullptr || GetFileInformationByHandleEx(file, FileBasicInfo, times, sizeof *times));
  CloseHandle(file);
  return known && (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

unsigned long long Joined(DWORD high, DWORD low) {
  return (static_cast<unsigned long long>(high) << 32) | low;
}

std::string Identity(const BY_HANDLE_FILE_INFORMATION& info) {
  return std::to_string(info.dwVolumeSerialNumber) + ":" +
         std::to_string(Joined(info.nFileIndexHigh, info.nFileIndexLow));
}

}  // namespace

std::optional<std::string> FileIdentity(const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!Information(path, &info)) return std::nullopt;
  return Identity(info);
}

std::optional<std::string> FileStamp(const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO times{};
  if (!Information(path, &info, &times)) return std::nullopt;
  return Identity(info) + ":" + std::to_string(Joined(info.nFileSizeHigh, info.nFileSizeLow)) +
         ":" + std::to_string(times.LastWriteTime.QuadPart) + ":" +
         std::to_string(times.ChangeTime.QuadPart);
}

}  // namespace stores
