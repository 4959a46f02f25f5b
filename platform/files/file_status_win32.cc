// File versions and whole-file reads through handles opened with every sharing mode, so that
// reading never stands in the way of a writer replacing the file.
#include "platform/files/file_status_win32.h"

#include <algorithm>
#include <cerrno>

#include "base/error.h"
#include "base/wide_text.h"
#include "platform/files/file_status.h"
#include "platform/system_error_win32.h"

namespace platform {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

[[noreturn]] void CannotRead(const char* path, DWORD error) {
  throw WindowsError(std::string("cannot read ") + path, error);
}

[[noreturn]] void CannotReadErrno(const char* path, int error) {
  throw base::SystemError(std::string("cannot read ") + path, error);
}

bool Missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// The file at `path` opened with `access`, or invalid with the error in `*error`.
HANDLE Open(const char* path, DWORD access, DWORD* error) {
  const std::wstring wide = SystemPath(path, "cannot read");
  // Backup semantics so that a folder opens too, and is told for what it is.
  const HANDLE file = CreateFileW(wide.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  *error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  return file;
}

void CheckRegular(const char* path, HANDLE file, const BY_HANDLE_FILE_INFORMATION& info) {
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) CannotReadErrno(path, EISDIR);
  // A device (NUL, CON, a pipe) has no version.
  if (GetFileType(file) != FILE_TYPE_DISK) CannotReadErrno(path, EINVAL);
}

}  // namespace

std::wstring SystemPath(const std::string& path, const char* what) {
  try {
    return base::WideFromUtf8(path);
  } catch (const base::Error&) {
    throw base::SystemError(std::string(what) + " a path that is not UTF-8", EINVAL);
  }
}

bool FileVersionOf(HANDLE file, FileVersion* version, BY_HANDLE_FILE_INFORMATION* info) {
  if (!GetFileInformationByHandle(file, info)) return false;
  const auto ticks = (static_cast<uint64_t>(info->ftLastWriteTime.dwHighDateTime) << 32) |
                     info->ftLastWriteTime.dwLowDateTime;
  version->device = info->dwVolumeSerialNumber;
  version->inode = (static_cast<uint64_t>(info->nFileIndexHigh) << 32) | info->nFileIndexLow;
  version->size =
      static_cast<int64_t>((static_cast<uint64_t>(info->nFileSizeHigh) << 32) | info->nFileSizeLow);
  version->mtime_ns = static_cast<int64_t>(ticks) * 100;
  return true;
}

std::optional<FileVersion> RegularFileVersion(const char* path) {
  DWORD error = ERROR_SUCCESS;
  const UniqueHandle file(Open(path, 0, &error));
  if (!file.valid()) {
    if (Missing(error)) return std::nullopt;
    CannotRead(path, error);
  }
  FileVersion version;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!FileVersionOf(file.get(), &version, &info)) CannotRead(path, GetLastError());
  CheckRegular(path, file.get(), info);
  return version;
}

std::optional<FileContent> ReadRegularFile(const char* path, int64_t largest) {
  DWORD error = ERROR_SUCCESS;
  const UniqueHandle file(Open(path, GENERIC_READ, &error));
  if (!file.valid()) {
    if (Missing(error)) return std::nullopt;
    CannotRead(path, error);
  }
  FileContent content;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!FileVersionOf(file.get(), &content.version, &info)) CannotRead(path, GetLastError());
  CheckRegular(path, file.get(), info);
  if (content.version.size >= largest) CannotReadErrno(path, EFBIG);
  // One byte more than the size says, so that the read that finds the end needs no growth.
  std::string& bytes = content.bytes;
  bytes.resize(static_cast<size_t>(content.version.size) + 1);
  size_t have = 0;
  for (;;) {
    if (have == bytes.size()) bytes.resize(have + 4096);  // the file grew meanwhile
    const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - have, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(file.get(), bytes.data() + have, want, &got, nullptr)) {
      CannotRead(path, GetLastError());
    }
    if (got == 0) break;
    have += got;
  }
  bytes.resize(have);
  return content;
}

}  // namespace platform
