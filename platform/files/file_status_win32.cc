// File versions and whole-file reads through handles opened with every sharing mode, so that
// reading never stands in the way of a writer replacing the file. A FileBelow's file is opened
// below its folders held open (file_below_win32.h), without following a reparse point, and told
// for what it is on the opened handle.
#include "platform/files/file_status_win32.h"

#include <algorithm>
#include <cerrno>

#include "base/error.h"
#include "base/wide_text.h"
#include "platform/files/file_below_win32.h"
#include "platform/files/file_status.h"
#include "platform/system_error_win32.h"

namespace platform {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

[[noreturn]] void CannotRead(const std::string& path, DWORD error) {
  throw WindowsError("cannot read " + path, error);
}

[[noreturn]] void CannotReadErrno(const std::string& path, int error) {
  throw base::SystemError("cannot read " + path, error);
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

// Reads the rest of `file` into `content`, whose version gives the size to expect.
void ReadAll(HANDLE file, const std::string& label, int64_t largest, FileContent* content) {
  if (content->version.size >= largest) CannotReadErrno(label, EFBIG);
  // One byte more than the size says, so that the read that finds the end needs no growth.
  std::string& bytes = content->bytes;
  bytes.resize(static_cast<size_t>(content->version.size) + 1);
  size_t have = 0;
  for (;;) {
    if (have == bytes.size()) bytes.resize(have + 4096);  // the file grew meanwhile
    const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - have, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(file, bytes.data() + have, want, &got, nullptr))
      CannotRead(label, GetLastError());
    if (got == 0) break;
    have += got;
  }
  bytes.resize(have);
}

// The regular file below its folders, which `held` keeps open, opened for `access`; invalid when
// nothing is there. Throws as file_status.h says for anything else.
HANDLE OpenBelow(const FileBelow& file, DWORD access, HeldFolders* held) {
  const std::string what = "cannot read " + file.Label();
  WalkProblem problem;
  if (!held->Open(file, &problem)) {
    if (problem.number == ENOENT) return INVALID_HANDLE_VALUE;
    throw WalkFailure(what, /*holding=*/"", problem);
  }
  const std::wstring name = SystemPath(file.Name(), "cannot read");
  const HANDLE opened =
      CreateFileW(held->PathOf(name).c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (Missing(error)) return INVALID_HANDLE_VALUE;
    CannotRead(file.Label(), error);
  }
  if (const char* kind = held->KindOf(opened, name)) {
    CloseHandle(opened);
    throw NotRegular(what, kind);
  }
  return opened;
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
  ReadAll(file.get(), path, largest, &content);
  return content;
}

std::optional<FileVersion> RegularFileVersion(const FileBelow& file) {
  HeldFolders held;
  const UniqueHandle opened(OpenBelow(file, 0, &held));
  if (!opened.valid()) return std::nullopt;
  FileVersion version;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!FileVersionOf(opened.get(), &version, &info)) CannotRead(file.Label(), GetLastError());
  return version;
}

std::optional<FileContent> ReadRegularFile(const FileBelow& file, int64_t largest) {
  HeldFolders held;
  const UniqueHandle opened(OpenBelow(file, GENERIC_READ, &held));
  if (!opened.valid()) return std::nullopt;
  FileContent content;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!FileVersionOf(opened.get(), &content.version, &info)) {
    CannotRead(file.Label(), GetLastError());
  }
  ReadAll(opened.get(), file.Label(), largest, &content);
  return content;
}

std::optional<std::string> ReadStartOfRegularFile(const FileBelow& file, size_t count) {
  HeldFolders held;
  const UniqueHandle opened(OpenBelow(file, GENERIC_READ, &held));
  if (!opened.valid()) return std::nullopt;
  std::string start(count, '\0');
  size_t have = 0;
  while (have < count) {
    const DWORD want = static_cast<DWORD>(std::min<size_t>(count - have, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(opened.get(), start.data() + have, want, &got, nullptr)) {
      CannotRead(file.Label(), GetLastError());
    }
    if (got == 0) break;
    have += got;
  }
  start.resize(have);
  return start;
}

}  // namespace platform
