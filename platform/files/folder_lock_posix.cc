// The folder lock through flock(2) on the folder opened read-only. flock locks belong to an open
// file description, so two descriptors of one process exclude each other: the process keeps one
// descriptor per locked folder and counts the holder's re-entries itself.
//
// flock has no timed wait, so a bounded one tries without blocking, again and again, sleeping a
// little longer each time (up to a twentieth of a second) on the process's condition variable,
// which a release by another thread of ours or the stop wakes at once.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <string>
#include <thread>
#include <utility>

#include "base/mutex.h"
#include "platform/files/file_below_posix.h"
#include "platform/files/file_path.h"
#include "platform/files/folder_lock.h"
#include "platform/files/folder_lock_fault.h"
#include "platform/files/folder_lock_wait.h"
#include "platform/unique_fd_posix.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kLongestNap{50};

std::atomic<void (*)()> wait_hook{nullptr};

struct Held {
  int fd = -1;  // -1 while the holder still waits for flock
  std::thread::id owner;
  int depth = 0;
};

using FolderKey = std::pair<dev_t, ino_t>;

struct Registry {
  base::Mutex mutex;
  // A lock let go by a thread of ours, or the waits stopped.
  std::condition_variable_any changed;
  std::map<FolderKey, Held> held GUARDED_BY(mutex);
  bool stopping GUARDED_BY(mutex) = false;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // never destroyed: locks may be let go during exit
  return *registry;
}

// When a wait must end; nullopt: never.
std::optional<Clock::time_point> DeadlineOf(std::chrono::milliseconds patience) {
  if (patience == kWaitWithoutEnd) return std::nullopt;
  return Clock::now() + patience;
}

// Sleeps on `registry.changed` until `until` at the latest (for ever when nullopt). ETIMEDOUT
// once `deadline` has passed, ECANCELED once the waits are stopped, otherwise 0.
int Nap(Registry& registry, const std::optional<Clock::time_point>& until,
        const std::optional<Clock::time_point>& deadline) REQUIRES(registry.mutex) {
  if (registry.stopping) return ECANCELED;
  if (deadline && Clock::now() >= *deadline) return ETIMEDOUT;
  if (until) {
    registry.changed.wait_until(registry.mutex, *until);
  } else {
    registry.changed.wait(registry.mutex);
  }
  if (registry.stopping) return ECANCELED;
  return 0;
}

// Waits until no other thread of this process holds the folder's lock, then either counts one
// more entry of this thread or reserves the folder for it (`*reserved` true: flock still to come).
// 0, or ETIMEDOUT / ECANCELED with nothing counted or reserved.
int EnterOrReserve(Registry& registry, const FolderKey& key,
                   const std::optional<Clock::time_point>& deadline, Held** entry, bool* reserved)
    EXCLUDES(registry.mutex) {
  const std::thread::id me = std::this_thread::get_id();
  for (bool told = false;; told = true) {
    {
      base::MutexLock lock(registry.mutex);
      for (;;) {
        auto it = registry.held.find(key);
        if (it == registry.held.end()) {
          // Reserved before waiting for other processes, so that other threads of ours wait here
          // rather than on a second descriptor.
          Held& held = registry.held[key];
          held = {-1, me, 1};
          *entry = &held;
          *reserved = true;
          return 0;
        }
        if (it->second.owner == me) {
          ++it->second.depth;
          *entry = &it->second;
          *reserved = false;
          return 0;
        }
        if (!told) break;  // the wait begins: the hook first, with the registry let go
        if (const int stopped = Nap(registry, deadline, deadline)) return stopped;
      }
    }
    if (void (*hook)() = wait_hook.load()) hook();
  }
}

// Ends this thread's hold (or reservation) of `entry` once its depth reaches zero.
void Leave(Registry& registry, Held* entry) EXCLUDES(registry.mutex) {
  base::MutexLock lock(registry.mutex);
  if (--entry->depth > 0) return;
  if (entry->fd >= 0) {
    flock(entry->fd, LOCK_UN);
    close(entry->fd);
  }
  for (auto it = registry.held.begin(); it != registry.held.end(); ++it) {
    if (&it->second == entry) {
      registry.held.erase(it);
      break;
    }
  }
  registry.changed.notify_all();
}

// Takes the flock of `fd` for the reserved entry; 0 or the errno (ETIMEDOUT, ECANCELED among
// them).
int TakeFlock(Registry& registry, int fd, const std::optional<Clock::time_point>& deadline) {
  std::chrono::milliseconds nap{1};
  for (bool waiting = false;; waiting = true) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return errno;
    if (!waiting) {
      if (void (*hook)() = wait_hook.load()) hook();
    }
    base::MutexLock lock(registry.mutex);
    std::optional<Clock::time_point> until = Clock::now() + nap;
    if (deadline) until = std::min(*until, *deadline);
    if (const int stopped = Nap(registry, until, deadline)) return stopped;
    nap = std::min(nap * 2, kLongestNap);
  }
}

// Locks the folder open at `fd`, which it takes over; `what` begins its failures.
void LockOpened(int fd, const std::string& what, std::chrono::milliseconds patience,
                std::optional<base::Error>* failure, void** held) {
  UniqueFd folder(fd);
  struct stat status;
  if (fstat(folder.get(), &status) != 0) {
    *failure = LockWaitFailure(what, errno, patience);
    return;
  }
  const std::optional<Clock::time_point> deadline = DeadlineOf(patience);
  Registry& registry = TheRegistry();
  Held* entry = nullptr;
  bool reserved = false;
  if (const int error =
          EnterOrReserve(registry, {status.st_dev, status.st_ino}, deadline, &entry, &reserved)) {
    *failure = LockWaitFailure(what, error, patience);
    return;
  }
  if (!reserved) {
    *held = entry;
    return;
  }
  if (const int error = TakeFlock(registry, folder.get(), deadline)) {
    *failure = LockWaitFailure(what, error, patience);
    Leave(registry, entry);
    return;
  }
  {
    base::MutexLock lock(registry.mutex);
    entry->fd = folder.release();
  }
  *held = entry;
}

}  // namespace

FolderLock::FolderLock(const std::string& file, std::chrono::milliseconds patience) {
  const std::string what = "cannot lock the folder of " + file;
  const std::string folder = FolderOfPath(WriteTarget(file));
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    failure_ = LockWaitFailure(what, errno, patience);
    return;
  }
  LockOpened(fd, what, patience, &failure_, &held_);
}

FolderLock::FolderLock(const FileBelow& file, std::chrono::milliseconds patience) {
  const std::string what = "cannot lock the folder of " + file.Label();
  WalkProblem problem;
  const int fd = OpenHoldingFolder(file, &problem);
  if (fd < 0) {
    failure_ = WalkFailure(what, /*holding=*/"", problem);  // the path, whatever it is
    return;
  }
  LockOpened(fd, what, patience, &failure_, &held_);
}

FolderLock::~FolderLock() {
  if (held_ != nullptr) Leave(TheRegistry(), static_cast<Held*>(held_));
}

void SetFolderLockWaitHook(void (*hook)()) { wait_hook.store(hook); }

void StopWaitingForFolderLocks() {
  Registry& registry = TheRegistry();
  base::MutexLock lock(registry.mutex);
  registry.stopping = true;
  registry.changed.notify_all();
}

}  // namespace platform
