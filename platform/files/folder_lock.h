// An advisory lock on the folder that holds a file, held across reading, editing and replacing
// that file, so that two processes writing one file (two rotation builds on one site, an
// operator's extra start) never build on a copy the other has just replaced. The lock is taken on
// the folder itself, so no lock file is added to a server's folder; every writer of ours takes it,
// and any other program that wants to take part may (flock on the folder on Linux; on Windows the
// named mutex of folder_lock_win32.cc).
//
// Anyone who can open the folder for reading can take its lock and keep it, so a wait for it has
// a bound: a lock not granted within the patience given is a failure, and so is every wait, under
// way or to come, once the program has stopped waiting (StopWaitingForFolderLocks). The
// writers that take the lock themselves (atomic_file.h, profile.h) wait without a bound of their
// own; a caller that must not wait long takes the lock first, with its patience, and theirs then
// enters it at once. On Linux a bounded wait tries flock again and again, a little longer apart
// each time (at most a twentieth of a second); on Windows it waits on the folder's mutex and the
// process's stop event together, with the patience as its timeout.
//
// Thread rule: safe from any thread. Within one process the lock is re-entrant on the thread that
// holds it (a slot search holds it and the profile writes inside take it again); other threads of
// the process wait for it as other processes do, within the same patience.
#ifndef KAVRO_PLATFORM_FILES_FOLDER_LOCK_H_
#define KAVRO_PLATFORM_FILES_FOLDER_LOCK_H_

#include <chrono>
#include <optional>
#include <string>

#include "base/error.h"
#include "platform/files/file_below.h"

namespace platform {

// No bound: the wait ends when the lock is granted or the program stops waiting.
inline constexpr std::chrono::milliseconds kWaitWithoutEnd = std::chrono::milliseconds::max();

class FolderLock {
 public:
  // Locks the folder of `file` for this thread. `file` need not exist; its folder must. A
  // symbolic link is followed to the folder of the file it names.
  explicit FolderLock(const std::string& file,
                      std::chrono::milliseconds patience = kWaitWithoutEnd);
  // Locks the folder that holds `file`, reached as file_below.h says: a symbolic link on the way
  // below the trusted folder is a failure, and nothing is locked.
  FolderLock(const FileBelow& file, std::chrono::milliseconds patience);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Nullopt while the lock is held. Otherwise why the folder could not be opened or locked, and
  // nothing is held: the errno as its number, "cannot lock the folder of <file>: <reason>" (a
  // FileBelow by its label) as its description. The caller words it for what it was doing.
  // Numbers the caller may want to tell apart:
  //   ENOENT     the folder is missing
  //   ELOOP      (FileBelow) a name below the trusted folder is a symbolic link; ENOTDIR: no folder
  //   ETIMEDOUT  the lock was not granted within the patience: "the lock was not granted within
  //              30 s"
  //   ECANCELED  the program stopped waiting (StopWaitingForFolderLocks)
  const std::optional<base::Error>& failure() const { return failure_; }

 private:
  std::optional<base::Error> failure_;
  void* held_ = nullptr;  // the process's record of this folder's lock
};

// The program is stopping: every wait for a folder lock in this process, under way or to come,
// ends at once with ECANCELED. Cannot be undone. Safe from any thread (a stop signal's listener).
void StopWaitingForFolderLocks();

}  // namespace platform

#endif  // KAVRO_PLATFORM_FILES_FOLDER_LOCK_H_
