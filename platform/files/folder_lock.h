// An advisory lock on the folder that holds a file, held across reading, editing and replacing
// that file, so that two processes writing one file (two rotation builds on one site, an
// operator's extra start) never build on a copy the other has just replaced. The lock is taken on
// the folder itself, so no lock file is added to a server's folder; every writer of ours takes it,
// and any other program that wants to take part may (flock on the folder).
//
// Thread rule: safe from any thread. Within one process the lock is re-entrant on the thread that
// holds it (a slot search holds it and the profile writes inside take it again); other threads of
// the process wait for it as other processes do.
#ifndef KAVRO_PLATFORM_FILES_FOLDER_LOCK_H_
#define KAVRO_PLATFORM_FILES_FOLDER_LOCK_H_

#include <string_view>

namespace platform {

class FolderLock {
 public:
  // Waits until the folder of `file` is locked for this thread. `file` need not exist; its folder
  // must. A symbolic link is followed to the folder of the file it names.
  explicit FolderLock(std::string_view file);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // 0 while the lock is held; otherwise the errno of opening or locking the folder (ENOENT for a
  // missing folder), and nothing is held.
  int error() const { return error_; }

 private:
  int error_ = 0;
  void* held_ = nullptr;  // the process's record of this folder's lock
};

}  // namespace platform

#endif  // KAVRO_PLATFORM_FILES_FOLDER_LOCK_H_
