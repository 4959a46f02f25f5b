// The walk below a trusted folder on Windows, each name checked on its opened handle.
#include "platform/files/file_below_win32.h"

#include <cerrno>
#include <string_view>

#include "base/wide_text.h"
#include "platform/files/file_status_win32.h"
#include "platform/system_error_win32.h"

namespace platform {

namespace {

// A folder below the trusted one: opened to be looked at and kept in place.
constexpr DWORD kShareAllButDelete = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// With an empty text the description is just ": " and the reason, so cutting two characters leaves
// the reason alone; the path travels in its own field.
WalkProblem ProblemAt(const std::string& path, DWORD code) {
  const base::Error error = WindowsError("", code);
  return {static_cast<int>(error.number()), path, error.description().substr(2)};
}

// The path the system resolves `handle` to; empty when it cannot tell.
std::wstring FinalPath(HANDLE handle) {
  // On success the call returns the length without the closing null, on a short buffer the size
  // needed with it, so only a length below the buffer size means the path fitted. A path of 300
  // characters first returns 301, the buffer grows to 302, and the second round returns 300.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return std::wstring();
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length + 1);
  }
}

// Ignores case, because a name may be asked for as "Users" and stored as "users". The result is
// compared with CSTR_EQUAL because this call returns 0 for failure, not for equality.
bool SameText(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring Child(const std::wstring& folder, const std::wstring& name) {
  if (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) return folder + name;
  return folder + L"\\" + name;
}

// Whether `handle`, opened by the name `name` in the folder whose final path is `parent_final`,
// was reached through a link: a reparse point, or a final path elsewhere.
bool ThroughALink(HANDLE handle, DWORD attributes, const std::wstring& parent_final,
                  const std::wstring& name, std::wstring* final_path) {
  // *final_path stays untouched on this return, so callers may use it only after a false result.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
  *final_path = FinalPath(handle);
  if (parent_final.empty() || final_path->empty()) return false;  // nothing to compare
  return !SameText(*final_path, Child(parent_final, name));
}

}  // namespace

// Open leaves its handles here on failure too, so a walk that stops halfway is closed by this
// loop.
HeldFolders::~HeldFolders() {
  for (HANDLE handle : handles_) CloseHandle(handle);
}

std::wstring HeldFolders::PathOf(const std::wstring& name) const { return Child(path_, name); }

// Meant for one call per object: handles_ only grows, while path_ and final_path_ start again from
// the trusted folder. The local path grows by each name before that name is checked, so a problem
// names the folder where the walk stopped.
bool HeldFolders::Open(const FileBelow& file, WalkProblem* problem) {
  std::string path = file.folder;
  std::wstring wide;
  try {
    wide = SystemPath(file.folder, "cannot open");
  } catch (const base::Error&) {
    *problem = {EINVAL, path, "is not a UTF-8 path"};
    return false;
  }
  // The trusted folder as any path is opened, links followed.
  HANDLE trusted = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (trusted == INVALID_HANDLE_VALUE) {
    *problem = ProblemAt(path, GetLastError());
    return false;
  }
  handles_.push_back(trusted);
  path_ = wide;
  final_path_ = FinalPath(trusted);

  // Each round takes the name before the next slash; "users/north/member" opens "users" and
  // "north" and leaves "member" in rest. The prefix is removed in the loop header so that the
  // continue for an empty name still moves on.
  std::string_view rest = file.below;
  for (size_t slash; (slash = rest.find('/')) != std::string_view::npos;
       rest.remove_prefix(slash + 1)) {
    const std::string name(rest.substr(0, slash));
    if (name.empty()) continue;  // "a//b"
    path += "\\" + name;
    // Windows also separates at a backslash, and a colon marks a drive or a stream, so with either
    // one the text would be more than a single name in this folder.
    if (name == "." || name == ".." || name.find_first_of("\\:") != std::string::npos) {
      *problem = {EINVAL, path, "leads out of the folder"};
      return false;
    }
    std::wstring wide_name;
    try {
      wide_name = base::WideFromUtf8(name);
    } catch (const base::Error&) {
      *problem = {EINVAL, path, "is not a UTF-8 name"};
      return false;
    }
    const std::wstring next_path = PathOf(wide_name);
    // CreateFileW opens a folder only with backup semantics; the reparse flag opens a link itself,
    // so that its attributes show it.
    HANDLE next = CreateFileW(next_path.c_str(), FILE_READ_ATTRIBUTES, kShareAllButDelete, nullptr,
                              OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (next == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      *problem = ProblemAt(path, code);
      return false;
    }
    // Stored before the checks, so the failing returns below need not close it.
    handles_.push_back(next);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(next, &info)) {
      *problem = ProblemAt(path, GetLastError());
      return false;
    }
    std::wstring next_final;
    // Asked before the folder test, so that a link to a file is reported as ELOOP rather than
    // ENOTDIR.
    if (ThroughALink(next, info.dwFileAttributes, final_path_, wide_name, &next_final)) {
      *problem = {ELOOP, path, "is a symbolic link"};
      return false;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      *problem = {ENOTDIR, path, "is not a folder"};
      return false;
    }
    // Both paths move on together, and only after the name has passed: the next name is opened
    // below the one and compared against the other.
    path_ = next_path;
    final_path_ = next_final;
  }
  // What remains is the file's own name, which is checked but not opened here. "users/" leaves
  // nothing after its slash and fails, even though "users" itself was opened.
  if (rest.empty() || rest == "." || rest == ".." ||
      rest.find_first_of("\\:") != std::string_view::npos) {
    *problem = {EINVAL, file.Path(), "names no file in the folder"};
    return false;
  }
  return true;
}

// Compares against the final path of the last folder, so Open must have succeeded first.
const char* HeldFolders::KindOf(HANDLE handle, const std::wstring& name) const {
  // A pipe or a device has no file information to ask for.
  switch (GetFileType(handle)) {
    case FILE_TYPE_DISK:
      break;
    case FILE_TYPE_PIPE:
      return "a FIFO";
    default:
      return "a device";
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return "a device";
  std::wstring final_path;
  // A link to a folder carries both attributes, so the link is looked for first.
  if (ThroughALink(handle, info.dwFileAttributes, final_path_, name, &final_path)) {
    return "a symbolic link";
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return "a folder";
  return nullptr;
}

}  // namespace platform
