// Durable replacement of a file on Windows: a temporary of ours made in the folder, written and
// flushed to disk, then put in the old file's place by ReplaceFileW, which gives it the old file's
// attributes and access control list (and fails, replacing nothing, where it cannot), or moved
// there with write-through where there is no old file. Windows makes no file without a name, so
// the temporary has its name from the start; a writer that dies before the replacement leaves it,
// and the next writer in the folder removes it.
//
// A folder cannot be flushed on Windows: the rename is as durable as the file system's own log
// makes it (NTFS writes it there before it returns).
//
// A reader that holds the file open without sharing its deletion (most programs' readers do, the
// FTP server's among them) keeps it from being replaced while it reads: the replacement is tried
// again for a while before it counts as failed.
//
// A FileBelow's file is replaced with the folders on the way held open (file_below_win32.h) and
// the file there looked at on a handle that follows no reparse point. The replacement itself then
// goes by name, as Windows offers no other: a symbolic link made in the file's place between that
// look and the replacement (which takes the right to make symbolic links, by default an
// administrator's) is not seen.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "base/wide_text.h"
#include "platform/files/atomic_file.h"
#include "platform/files/file_below_win32.h"
#include "platform/files/file_path.h"
#include "platform/files/file_status_win32.h"
#include "platform/files/folder_lock.h"
#include "platform/files/replace_steps.h"
#include "platform/system_error_win32.h"

namespace platform {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// How long a busy file is waited for: 50 tries, 20 ms apart.
constexpr int kReplaceTries = 50;
constexpr DWORD kReplacePauseMs = 20;

// The errors of a file another program has open, which end when it closes the file.
bool Busy(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_ACCESS_DENIED || error == ERROR_UNABLE_TO_REMOVE_REPLACED ||
         error == ERROR_UNABLE_TO_MOVE_REPLACEMENT;
}

bool Missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

std::wstring InFolder(const std::wstring& folder, const std::wstring& name) {
  if (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) return folder + name;
  return folder + L"\\" + name;
}

// Called with the folder's lock held, so no writer of ours is using any temporary found. What
// cannot be removed now stays for a writer with more rights.
void RemoveLeftTemporaries(const std::wstring& folder) {
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileExW(InFolder(folder, L".kavro-*.tmp").c_str(), FindExInfoBasic,
                                         &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return;
  std::vector<std::wstring> left;
  do {
    try {
      if (IsOurTemporary(base::Utf8FromWide(found.cFileName))) left.emplace_back(found.cFileName);
    } catch (const base::Error&) {
      // Not a name of ours.
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  for (const std::wstring& name : left) DeleteFileW(InFolder(folder, name).c_str());
}

// The new file until it has the old one's name: closed, and removed, on every way out.
class Temporary {
 public:
  explicit Temporary(std::wstring folder) : folder_(std::move(folder)) {}
  ~Temporary() {
    Close();
    if (!path_.empty()) DeleteFileW(path_.c_str());
  }
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;

  HANDLE handle() const { return handle_; }
  const std::wstring& path() const { return path_; }

  // Makes the file; ERROR_SUCCESS or the error.
  DWORD Make() {
    for (int attempt = 0;; ++attempt) {
      const std::wstring path = InFolder(
          folder_, base::WideFromUtf8(TemporaryName(static_cast<long>(GetCurrentProcessId()))));
      handle_ = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle_ != INVALID_HANDLE_VALUE) {
        path_ = path;
        return ERROR_SUCCESS;
      }
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS || attempt == 100) return error;
    }
  }

  void Close() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

  // It has the old file's name now: nothing is left to remove.
  void Placed() { path_.clear(); }

 private:
  std::wstring folder_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::wstring path_;
};

DWORD WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD wrote = 0;
    const auto want = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    if (!WriteFile(file, bytes.data(), want, &wrote, nullptr)) return GetLastError();
    bytes.remove_prefix(wrote);
  }
  return ERROR_SUCCESS;
}

// The file a replacement writes, and how its failures name it and its folder.
struct Target {
  std::wstring path;
  std::wstring folder_path;
  std::string label;
  std::string folder;
};

// "cannot lock the folder of <file>: <reason>", told as what it keeps from happening.
base::Error LockFailure(const std::string& file, const std::string& folder,
                        const base::Error& failure) {
  const std::string told = "cannot lock the folder of " + file;
  const std::string& said = failure.description();
  const std::string reason = said.rfind(told, 0) == 0 ? said.substr(told.size()) : ": " + said;
  return base::Error(failure.number(), "cannot write in " + folder + reason);
}

// Replaces the file, its folder's lock held.
std::optional<base::Error> ReplaceLocked(const Target& t, std::string_view bytes,
                                         FileVersion* written) {
  const std::wstring& wide_target = t.path;
  const std::wstring& wide_folder = t.folder_path;
  const std::string& target = t.label;
  const std::string& folder = t.folder;
  const DWORD attributes = GetFileAttributesW(wide_target.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (!exists && !Missing(GetLastError())) return LastWindowsError("cannot write " + target);
  if (exists) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      return base::SystemError("cannot write " + target, EISDIR);
    }
    // The replacement would get past a file's own protection (read-only, an access list that
    // refuses writing): a file we may not write stays. One that another program has open is
    // ours to write once it lets go.
    const UniqueHandle check(CreateFileW(wide_target.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!check.valid() && GetLastError() != ERROR_SHARING_VIOLATION) {
      return LastWindowsError("cannot write " + target);
    }
  }

  RemoveLeftTemporaries(wide_folder);

  Temporary temporary(wide_folder);
  if (const DWORD error = temporary.Make(); error != ERROR_SUCCESS) {
    return WindowsError("cannot write in " + folder, error);
  }
  ReachedStep(ReplaceStep::kTemporaryMade);
  DWORD error = WriteAll(temporary.handle(), bytes);
  if (error == ERROR_SUCCESS && !FlushFileBuffers(temporary.handle())) error = GetLastError();
  if (error != ERROR_SUCCESS) return WindowsError("cannot write " + target, error);
  ReachedStep(ReplaceStep::kContentFlushed);
  // The replacement takes the file by its name: our handle, which shares nothing, goes first.
  temporary.Close();
  ReachedStep(ReplaceStep::kTemporaryNamed);

  DWORD failure = ERROR_SUCCESS;
  for (int attempt = 1; attempt <= kReplaceTries; ++attempt) {
    const bool replaced =
        exists ? ReplaceFileW(wide_target.c_str(), temporary.path().c_str(), nullptr, 0, nullptr,
                              nullptr) != 0
               : MoveFileExW(temporary.path().c_str(), wide_target.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    failure = replaced ? ERROR_SUCCESS : GetLastError();
    if (!Busy(failure) || attempt == kReplaceTries) break;
    Sleep(kReplacePauseMs);
  }
  if (failure != ERROR_SUCCESS) return WindowsError("cannot write " + target, failure);
  temporary.Placed();
  ReachedStep(ReplaceStep::kReplaced);

  if (written != nullptr) {
    const UniqueHandle file(
        CreateFileW(wide_target.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    // Another program that replaced the file meanwhile leaves the version unknown: the next
    // read then reads it again.
    if (!file.valid() || !FileVersionOf(file.get(), written, &info)) *written = FileVersion{};
  }
  return std::nullopt;
}

}  // namespace

std::optional<base::Error> TryReplaceFile(const std::string& path, std::string_view bytes,
                                          FileVersion* written) {
  const std::string target = WriteTarget(path);
  const std::string folder = FolderOfPath(target);
  const FolderLock lock(target);
  if (const std::optional<base::Error>& failure = lock.failure()) {
    return LockFailure(target, folder, *failure);
  }
  Target t;
  try {
    t.path = base::WideFromUtf8(target);
    t.folder_path = base::WideFromUtf8(folder);
  } catch (const base::Error&) {
    return base::SystemError("cannot write " + target + ": the name is not UTF-8", EINVAL);
  }
  t.label = target;
  t.folder = folder;
  return ReplaceLocked(t, bytes, written);
}

std::optional<base::Error> TryReplaceFile(const FileBelow& file, std::string_view bytes,
                                          FileVersion* written) {
  const std::string folder = file.HoldingFolder();
  HeldFolders held;
  WalkProblem problem;
  if (!held.Open(file, &problem)) return WalkFailure("cannot write in " + folder, folder, problem);
  const FolderLock lock(file, kWaitWithoutEnd);
  if (const std::optional<base::Error>& failure = lock.failure()) {
    return LockFailure(file.Label(), folder, *failure);
  }
  Target t;
  try {
    t.path = held.PathOf(base::WideFromUtf8(file.Name()));
  } catch (const base::Error&) {
    return base::SystemError("cannot write " + file.Label() + ": the name is not UTF-8", EINVAL);
  }
  t.folder_path = held.path();
  t.label = file.Label();
  t.folder = folder;
  // What stands there now, looked at without following it.
  const UniqueHandle there(
      CreateFileW(t.path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (there.valid()) {
    if (const char* kind = held.KindOf(there.get(), base::WideFromUtf8(file.Name()))) {
      return NotRegular("cannot write " + t.label, kind);
    }
  } else if (!Missing(GetLastError())) {
    return LastWindowsError("cannot write " + t.label);
  }
  return ReplaceLocked(t, bytes, written);
}

}  // namespace platform
