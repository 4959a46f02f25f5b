// The folder lock through flock(2) on the folder opened read-only. flock locks belong to an open
// file description, so two descriptors of one process exclude each other: the process keeps one
// descriptor per locked folder and counts the holder's re-entries itself.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <map>
#include <string>
#include <thread>
#include <utility>

#include "base/mutex.h"
#include "platform/files/file_path.h"
#include "platform/files/folder_lock.h"

namespace platform {

namespace {

struct Held {
  int fd = -1;  // -1 while the holder still waits for flock
  std::thread::id owner;
  int depth = 0;
};

using FolderKey = std::pair<dev_t, ino_t>;

struct Registry {
  base::Mutex mutex;
  std::condition_variable_any released;
  std::map<FolderKey, Held> held GUARDED_BY(mutex);
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // never destroyed: locks may be let go during exit
  return *registry;
}

// Waits until no other thread of this process holds the folder's lock, then either counts one
// more entry of this thread or reserves the folder for it. False: reserved, flock still to come.
bool EnterOrReserve(Registry& registry, const FolderKey& key, Held** entry)
    EXCLUDES(registry.mutex) {
  const std::thread::id me = std::this_thread::get_id();
  base::MutexLock lock(registry.mutex);
  for (;;) {
    auto it = registry.held.find(key);
    if (it == registry.held.end()) break;
    if (it->second.owner == me) {
      ++it->second.depth;
      *entry = &it->second;
      return true;
    }
    registry.released.wait(registry.mutex);
  }
  // Reserved before waiting for other processes, so that other threads of ours wait here
  // rather than on a second descriptor.
  Held& reserved = registry.held[key];
  reserved = {-1, me, 1};
  *entry = &reserved;
  return false;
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
  registry.released.notify_all();
}

base::Error CannotLock(const std::string& file, int error) {
  return base::SystemError("cannot lock the folder of " + file, error);
}

}  // namespace

FolderLock::FolderLock(const std::string& file) {
  const std::string folder = FolderOfPath(WriteTarget(file));
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0) {
    failure_ = CannotLock(file, errno);
    if (fd >= 0) close(fd);
    return;
  }
  Registry& registry = TheRegistry();
  Held* entry = nullptr;
  if (EnterOrReserve(registry, {status.st_dev, status.st_ino}, &entry)) {
    close(fd);
    held_ = entry;
    return;
  }
  int result;
  do {
    result = flock(fd, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    failure_ = CannotLock(file, errno);
    close(fd);
    Leave(registry, entry);
    return;
  }
  {
    base::MutexLock lock(registry.mutex);
    entry->fd = fd;
  }
  held_ = entry;
}

FolderLock::~FolderLock() {
  if (held_ != nullptr) Leave(TheRegistry(), static_cast<Held*>(held_));
}

}  // namespace platform
