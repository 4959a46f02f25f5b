// For the Windows files of this folder only: the walk from a FileBelow's folder to the folder
// that holds its file (file_below_walk.h), held open while the file is used, and how the files
// found there are told apart.
//
// Windows opens no name relative to a folder handle through the documented calls, so each name is
// opened by its path, without following a reparse point (FILE_FLAG_OPEN_REPARSE_POINT), and then
// proved to be what it says on the opened handle: no reparse point among its attributes, and its
// final path that of the folder before it plus its name (which also catches a link that the file
// system resolves before the handle sees it, as Wine does with the host's links). Every folder on
// the way stays open without FILE_SHARE_DELETE while the file is used, so that none of them can be
// renamed or removed meanwhile.
#ifndef KAVRO_PLATFORM_FILES_FILE_BELOW_WIN32_H_
#define KAVRO_PLATFORM_FILES_FILE_BELOW_WIN32_H_

#include <windows.h>

#include <string>
#include <vector>

#include "platform/files/file_below.h"
#include "platform/files/file_below_walk.h"

namespace platform {

// The folders from a FileBelow's trusted folder to the one that holds its file, open.
class HeldFolders {
 public:
  HeldFolders() = default;
  ~HeldFolders();
  HeldFolders(const HeldFolders&) = delete;
  HeldFolders& operator=(const HeldFolders&) = delete;

  // The folder that holds the file, as it was opened (the path the file is reached by).
  const std::wstring& path() const { return path_; }
  HANDLE folder() const { return handles_.empty() ? INVALID_HANDLE_VALUE : handles_.back(); }
  // path() + "\" + `name`.
  std::wstring PathOf(const std::wstring& name) const;

  // Opens them for `file`; false with *problem set otherwise (ENOENT when a name on the way is
  // missing, ELOOP for a link, ENOTDIR for a name that is no folder).
  bool Open(const FileBelow& file, WalkProblem* problem);

  // What the file opened at PathOf(name) as `handle` (with FILE_FLAG_OPEN_REPARSE_POINT) is, when
  // it is not a regular file reached without a link: "a symbolic link", "a folder", "a FIFO", "a
  // device". Null for a regular file.
  const char* KindOf(HANDLE handle, const std::wstring& name) const;

 private:
  std::vector<HANDLE> handles_;
  std::wstring path_;
  std::wstring final_path_;  // of folder(), as the system resolves it; empty when it cannot
};

}  // namespace platform

#endif  // KAVRO_PLATFORM_FILES_FILE_BELOW_WIN32_H_
