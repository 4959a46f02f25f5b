// An advisory lock on the folder that holds a file, held across reading, editing and replacing
// that file, so that two processes writing one file (two rotation builds on one site, an
// operator's extra start) never build on a copy the other has just replaced. The lock is taken on
// the folder itself, so no lock file is added to a server's folder; every writer of ours takes it,
// and any other program that wants to take part may (flock on the folder on Linux; on Windows the
// named mutex of folder_lock_win32.cc).
//
// Thread rule: safe from any thread. Within one process the lock is re-entrant on the thread that
// holds it (a slot search holds it and the profile writes inside take it again); other threads of
// the process wait for it as other processes do.
#ifndef KAVRO_PLATFORM_FILES_FOLDER_LOCK_H_
#define KAVRO_PLATFORM_FILES_FOLDER_LOCK_H_

#include <optional>
#include <string>

#include "base/error.h"

namespace platform {

class FolderLock {
 public:
  // Waits until the folder of `file` is locked for this thread. `file` need not exist; its folder
  // must. A symbolic link is followed to the folder of the file it names.
  explicit FolderLock(const std::string& file);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Nullopt while the lock is held. Otherwise why the folder could not be opened or locked, and
  // nothing is held: the errno as its number (ENOENT for a missing folder), "cannot lock the
  // folder of <file>: <reason>" as its description. The caller words it for what it was doing.
  const std::optional<base::Error>& failure() const { return failure_; }

 private:
  std::optional<base::Error> failure_;
  void* held_ = nullptr;  // the process's record of this folder's lock
};

}  // namespace platform

#endif  // KAVRO_PLATFORM_FILES_FOLDER_LOCK_H_
