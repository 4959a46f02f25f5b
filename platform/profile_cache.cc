// The cache of parsed profile files, confirmed current by the file's watch or its status.
#include "platform/profile_cache.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <unordered_map>

#include "platform/file_watch.h"

namespace platform {
namespace {

struct Identity {
  dev_t device;
  ino_t inode;
  off_t size;
  long long mtime_ns;
  bool operator==(const Identity&) const = default;
};

Identity IdentityOf(const struct stat& status) {
  return {status.st_dev, status.st_ino, status.st_size,
          static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec};
}

struct Entry {
  Identity identity;
  std::shared_ptr<const ParsedProfile> profile;
  // What the file's watch had seen when the file was last seen with this identity; zero for
  // what is not known (the file was not watched, or our own write put it there).
  ChangeEpochs confirmed;
};

// Offsets within a line are 32 bits; no profile comes near this.
constexpr off_t kLargestFile = 0xFFFFFFFFLL;
// A process reads a handful of profile files; more than this means paths that come and go.
constexpr size_t kMostEntries = 64;

// Looks paths up without making a string of each one asked for.
struct PathHash {
  using is_transparent = void;
  size_t operator()(std::string_view path) const { return std::hash<std::string_view>()(path); }
};

struct Cache {
  using Map = std::unordered_map<std::string, Entry, PathHash, std::equal_to<>>;
  std::mutex mutex;
  Map entries;
  // The entry last asked for: a slot search asks for one file again and again. Elements of the
  // map keep their place until erased, and every erase clears this.
  Map::value_type* last = nullptr;

  Map::value_type* Find(std::string_view path) {
    if (last != nullptr && last->first == path) return last;
    auto it = entries.find(path);
    if (it == entries.end()) return nullptr;
    last = &*it;
    return last;
  }
};

// Made on first use and never destroyed, so that reads before main and during exit still work.
Cache& TheCache() {
  static Cache* cache = new Cache;
  return *cache;
}

std::atomic<unsigned long> g_status_checks{0};
std::atomic<unsigned long> g_reads{0};
std::atomic<unsigned long> g_parses{0};

// Reads the whole regular file at `path`; its status as read goes to `*status`.
int ReadWholeFile(const char* path, std::string* bytes, struct stat* status) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = 0;
  if (fstat(fd, status) != 0) {
    error = errno;
  } else if (!S_ISREG(status->st_mode)) {
    error = S_ISDIR(status->st_mode) ? EISDIR : EINVAL;
  } else if (status->st_size >= kLargestFile) {
    error = EFBIG;
  } else {
    // One byte more than the status says, so that the read that finds the end needs no growth
    // (growing would copy the whole file).
    bytes->resize(static_cast<size_t>(status->st_size) + 1);
    size_t have = 0;
    for (;;) {
      if (have == bytes->size()) bytes->resize(have + 4096);  // the file grew meanwhile
      ssize_t n = read(fd, bytes->data() + have, bytes->size() - have);
      if (n < 0) {
        if (errno == EINTR) continue;
        error = errno;
        break;
      }
      if (n == 0) break;
      have += static_cast<size_t>(n);
    }
    bytes->resize(have);
  }
  close(fd);
  return error;
}

// The entry of `path`, made when absent; with the cache's mutex held.
Entry& EntryOf(Cache& cache, const char* path) {
  if (cache.entries.size() >= kMostEntries && cache.Find(path) == nullptr) {
    cache.entries.clear();
    cache.last = nullptr;
  }
  return cache.entries[path];
}

void Replace(const char* path, const Identity& identity,
             std::shared_ptr<const ParsedProfile> profile, const ChangeEpochs& confirmed) {
  std::shared_ptr<const ParsedProfile> old;  // freed after the lock: a large file takes a while
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  Entry& entry = EntryOf(cache, path);
  old = std::move(entry.profile);
  entry = {identity, std::move(profile), confirmed};
}

}  // namespace

std::shared_ptr<const ParsedProfile> LoadProfile(const char* path, Confirm confirm, int* error) {
  const CodePageInfo& code_page = CurrentCodePage();
  Cache& cache = TheCache();
  if (confirm == Confirm::kByWatchOrStatus) {
    std::lock_guard<std::mutex> lock(cache.mutex);
    Cache::Map::value_type* found = cache.Find(path);
    if (found != nullptr && found->second.confirmed.changes != 0 &&
        &found->second.profile->code_page() == &code_page &&
        found->second.confirmed.changes == CurrentChangeEpochs().changes) {
      return found->second.profile;
    }
  }
  // The watch first, then the epochs, then the status: a change after either moves the epochs.
  const ChangeEpochs now = WatchFile(path) ? CurrentChangeEpochs() : ChangeEpochs{};
  ++g_status_checks;
  struct stat status;
  if (stat(path, &status) != 0) {
    *error = errno;
    ForgetProfile(path);
    return nullptr;
  }
  if (!S_ISREG(status.st_mode)) {
    *error = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(cache.mutex);
    Cache::Map::value_type* found = cache.Find(path);
    // A watched file written where it stands may keep its status: then only the watch tells.
    if (found != nullptr && found->second.identity == IdentityOf(status) &&
        &found->second.profile->code_page() == &code_page &&
        (now.rewrites == 0 || found->second.confirmed.rewrites == now.rewrites)) {
      found->second.confirmed = now;
      return found->second.profile;
    }
  }
  std::string bytes;
  *error = ReadWholeFile(path, &bytes, &status);
  ++g_reads;
  if (*error != 0) return nullptr;
  auto profile = std::make_shared<const ParsedProfile>(std::move(bytes), code_page);
  ++g_parses;
  Replace(path, IdentityOf(status), profile, now);
  return profile;
}

void StoreProfile(const std::string& path, const struct stat& written,
                  std::shared_ptr<const ParsedProfile> profile) {
  std::shared_ptr<const ParsedProfile> old;  // freed after the lock
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  Entry& entry = EntryOf(cache, path.c_str());
  // A reader that has already read the new file keeps what it found.
  if (entry.profile != nullptr && entry.identity == IdentityOf(written)) return;
  // Our own replacement shows up at the watch as a change: the next read confirms the new file
  // by its status, and watches it. Rewrites seen since the old file was confirmed, which came
  // before our replacement, may have been rewrites of the new file too: they make it read again.
  old = std::move(entry.profile);
  entry = {IdentityOf(written), std::move(profile), {0, entry.confirmed.rewrites}};
}

void ForgetProfile(std::string_view path) {
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  auto it = cache.entries.find(path);
  if (it != cache.entries.end()) {
    cache.last = nullptr;
    cache.entries.erase(it);
  }
}

unsigned long ProfileStatusChecks() { return g_status_checks; }
unsigned long ProfileFileReads() { return g_reads; }
unsigned long ProfileParses() { return g_parses; }

}  // namespace platform
