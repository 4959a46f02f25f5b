// Change detection on inotify. A watched file has three kinds of watch: on the file itself (any
// event counts, whichever name it came through), on its folder (events count when they name the
// file), and on every folder above (only a rename or removal counts). The kernel queues an event
// before the call that caused it returns, so a read of the queue finds every change made so far.
#include "platform/files/file_watch.h"

#include <linux/magic.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <iterator>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "base/mutex.h"
#include "platform/files/file_path.h"

namespace platform {
namespace {

constexpr uint32_t kFileEvents =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF;
constexpr uint32_t kFolderEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                                   IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF | IN_DELETE_SELF |
                                   IN_ONLYDIR;
constexpr uint32_t kAncestorEvents = IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR;

// File systems whose every change is made by this machine's kernel, which reports it. Others
// (network file systems above all) are not watched.
constexpr unsigned long kLocalFileSystems[] = {
    EXT4_SUPER_MAGIC, XFS_SUPER_MAGIC,       BTRFS_SUPER_MAGIC, TMPFS_MAGIC,
    F2FS_SUPER_MAGIC, OVERLAYFS_SUPER_MAGIC, RAMFS_MAGIC,
};

struct Watch {
  bool file = false;                      // a watched file itself
  std::unordered_set<std::string> names;  // as a folder: the entries whose events count
};

struct State {
  base::Mutex mutex;
  int fd GUARDED_BY(mutex) = -1;
  // No inotify, or its queue failed: nothing is watched.
  bool unavailable GUARDED_BY(mutex) = false;
  ChangeEpochs epochs GUARDED_BY(mutex){1, 1};
  std::unordered_map<int, Watch> watches GUARDED_BY(mutex);  // by watch descriptor
  // Folder path -> its watch, or -1: not watchable.
  std::unordered_map<std::string, int> folders GUARDED_BY(mutex);
};

State& TheState() {
  static State* state = new State;  // never destroyed: used during exit
  return *state;
}

// A child shares the parent's queue; were it to read it, the parent would miss those events.
std::atomic<bool> g_forked{false};

void StartOver(State& s) REQUIRES(s.mutex) {
  if (s.fd >= 0) close(s.fd);
  s.fd = -1;
  s.watches.clear();
  s.folders.clear();
  ++s.epochs.changes;
  ++s.epochs.rewrites;
}

void ForgetParentAfterFork(State& s) REQUIRES(s.mutex) {
  if (g_forked.exchange(false)) StartOver(s);
}

bool Start(State& s) REQUIRES(s.mutex) {
  if (s.fd >= 0) return true;
  if (s.unavailable) return false;
  static std::once_flag fork_handler;
  std::call_once(fork_handler, [] { pthread_atfork(nullptr, nullptr, [] { g_forked = true; }); });
  s.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (s.fd < 0) s.unavailable = true;
  return s.fd >= 0;
}

bool OnLocalFileSystem(const std::string& folder) {
  struct statfs info;
  if (statfs(folder.c_str(), &info) != 0) return false;
  const auto type = static_cast<unsigned long>(info.f_type);
  return std::find(std::begin(kLocalFileSystems), std::end(kLocalFileSystems), type) !=
         std::end(kLocalFileSystems);
}

// An absolute path with no symbolic link, no "." or ".." and no doubled or trailing slash: the
// only names whose meaning the watches cover.
bool IsPlainPath(const std::string& folder) {
  char* real = realpath(folder.c_str(), nullptr);
  if (real == nullptr) return false;
  const bool plain = folder == real;
  free(real);
  return plain;
}

// The watch on `folder` as a file's folder, set up with the watches above it on first use; -1
// when the folder cannot be watched.
int FolderWatch(State& s, const std::string& folder) REQUIRES(s.mutex) {
  auto known = s.folders.find(folder);
  if (known != s.folders.end()) return known->second;
  int wd = -1;
  if (IsPlainPath(folder) && OnLocalFileSystem(folder)) {
    wd = inotify_add_watch(s.fd, folder.c_str(), kFolderEvents | IN_MASK_ADD);
    for (std::string above = folder; wd >= 0 && above != "/";) {
      above = FolderOfPath(above);
      const int above_wd = inotify_add_watch(s.fd, above.c_str(), kAncestorEvents | IN_MASK_ADD);
      if (above_wd < 0) wd = -1;
      if (above_wd >= 0) s.watches.try_emplace(above_wd);
    }
    if (wd >= 0) s.watches.try_emplace(wd);
  }
  s.folders.emplace(folder, wd);
  return wd;
}

// What an event means for the watched files: bits of these.
constexpr unsigned kNone = 0;
constexpr unsigned kChanged = 1;
constexpr unsigned kRewritten = 2;

unsigned EffectOf(State& s, const inotify_event& event) REQUIRES(s.mutex) {
  // Events were lost: anything may have happened.
  if (event.mask & IN_Q_OVERFLOW) return kChanged | kRewritten;
  auto it = s.watches.find(event.wd);
  if (it == s.watches.end()) return kNone;
  const unsigned change = (event.mask & IN_MODIFY) ? kChanged | kRewritten : kChanged;
  if (event.mask & IN_IGNORED) {
    // The watched file or folder is gone; paths that led to a folder must be set up again.
    if (!it->second.file) s.folders.clear();
    s.watches.erase(it);
    return kChanged;
  }
  if (event.len > 0) return it->second.names.contains(event.name) ? change : kNone;
  // An event about the watched object itself.
  if (!it->second.file && (event.mask & (IN_MOVE_SELF | IN_DELETE_SELF))) s.folders.clear();
  return change;
}

}  // namespace

bool WatchFile(const char* path) {
  const std::string_view p = path;
  if (p.empty() || p.front() != '/' || p.back() == '/') return false;  // only absolute file names
  const std::string folder = FolderOfPath(p);
  const std::string name = NameOfPath(p);

  State& s = TheState();
  base::MutexLock lock(s.mutex);
  ForgetParentAfterFork(s);
  if (!Start(s)) return false;
  const int folder_wd = FolderWatch(s, folder);
  if (folder_wd < 0) return false;
  s.watches[folder_wd].names.insert(name);
  // A symbolic link's target lives in a folder we do not watch.
  struct stat link;
  if (lstat(path, &link) != 0) return errno == ENOENT;  // its creation will show
  if (!S_ISREG(link.st_mode)) return false;
  const int wd = inotify_add_watch(s.fd, path, kFileEvents | IN_MASK_ADD | IN_DONT_FOLLOW);
  if (wd < 0) return false;
  s.watches[wd].file = true;
  return true;
}

ChangeEpochs CurrentChangeEpochs() {
  State& s = TheState();
  base::MutexLock lock(s.mutex);
  ForgetParentAfterFork(s);
  if (s.fd < 0) return s.epochs;
  // Asking how much is queued is cheaper than a read that finds nothing.
  int queued = 0;
  if (ioctl(s.fd, FIONREAD, &queued) == 0 && queued == 0) return s.epochs;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = read(s.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    if (n <= 0) {
      // The queue cannot be read: nothing is known any more.
      StartOver(s);
      s.unavailable = true;
      break;
    }
    unsigned effects = kNone;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      effects |= EffectOf(s, *event);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    if (effects & kChanged) ++s.epochs.changes;
    if (effects & kRewritten) ++s.epochs.rewrites;
  }
  return s.epochs;
}

}  // namespace platform
