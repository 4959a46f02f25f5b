// The cache of parsed profile files, confirmed current by the file's watch or its status.
#include "platform/files/profile_cache.h"

#include <atomic>
#include <unordered_map>

#include "base/mutex.h"
#include "platform/files/file_status.h"
#include "platform/files/file_watch.h"

namespace platform {
namespace {

struct Entry {
  FileVersion version;
  std::shared_ptr<const ParsedProfile> profile;
  // What the file's watch had seen when the file was last seen in this version; zero for
  // what is not known (the file was not watched, or our own write put it there).
  ChangeEpochs confirmed;
};

// Offsets within a line are 32 bits; no profile comes near this.
constexpr int64_t kLargestFile = 0xFFFFFFFFLL;
// A process reads a handful of profile files; more than this means paths that come and go.
constexpr size_t kMostEntries = 64;

// Looks paths up without making a string of each one asked for.
struct PathHash {
  using is_transparent = void;
  size_t operator()(std::string_view path) const { return std::hash<std::string_view>()(path); }
};

struct Cache {
  using Map = std::unordered_map<std::string, Entry, PathHash, std::equal_to<>>;
  base::Mutex mutex;
  Map entries GUARDED_BY(mutex);
  // The entry last asked for: a slot search asks for one file again and again. Elements of the
  // map keep their place until erased, and every erase clears this.
  Map::value_type* last GUARDED_BY(mutex) = nullptr;

  Map::value_type* Find(std::string_view path) REQUIRES(mutex) {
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

// The entry of `key`, made when absent.
Entry& EntryOf(Cache& cache, const std::string& key) REQUIRES(cache.mutex) {
  if (cache.entries.size() >= kMostEntries && cache.Find(key) == nullptr) {
    cache.entries.clear();
    cache.last = nullptr;
  }
  return cache.entries[key];
}

// The key of a file below a folder: its path and a NUL, which no path holds, so that what was
// read through a path that may follow links never answers for it, nor it for the path.
std::string KeyOf(const FileBelow& file) { return file.Path() + std::string(1, '\0'); }

void Replace(const std::string& path, const FileVersion& version,
             std::shared_ptr<const ParsedProfile> profile, const ChangeEpochs& confirmed) {
  std::shared_ptr<const ParsedProfile> old;  // freed after the lock: a large file takes a while
  Cache& cache = TheCache();
  base::MutexLock lock(cache.mutex);
  Entry& entry = EntryOf(cache, path);
  old = std::move(entry.profile);
  entry = {version, std::move(profile), confirmed};
}

}  // namespace

std::shared_ptr<const ParsedProfile> LoadProfile(const char* path, Confirm confirm) {
  const CodePageInfo& code_page = CurrentCodePage();
  Cache& cache = TheCache();
  if (confirm == Confirm::kByWatchOrStatus) {
    base::MutexLock lock(cache.mutex);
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
  const std::optional<FileVersion> version = RegularFileVersion(path);
  if (!version) {
    ForgetProfile(path);
    return nullptr;
  }
  {
    base::MutexLock lock(cache.mutex);
    Cache::Map::value_type* found = cache.Find(path);
    // A watched file written where it stands may keep its status: then only the watch tells.
    if (found != nullptr && found->second.version == *version &&
        &found->second.profile->code_page() == &code_page &&
        (now.rewrites == 0 || found->second.confirmed.rewrites == now.rewrites)) {
      found->second.confirmed = now;
      return found->second.profile;
    }
  }
  ++g_reads;
  std::optional<FileContent> content = ReadRegularFile(path, kLargestFile);
  if (!content) return nullptr;
  auto profile = std::make_shared<const ParsedProfile>(std::move(content->bytes), code_page);
  ++g_parses;
  Replace(path, content->version, profile, now);
  return profile;
}

std::shared_ptr<const ParsedProfile> LoadProfile(const FileBelow& file) {
  const CodePageInfo& code_page = CurrentCodePage();
  const std::string key = KeyOf(file);
  Cache& cache = TheCache();
  ++g_status_checks;
  const std::optional<FileVersion> version = RegularFileVersion(file);
  if (!version) {
    ForgetProfile(key);
    return nullptr;
  }
  {
    base::MutexLock lock(cache.mutex);
    Cache::Map::value_type* found = cache.Find(key);
    if (found != nullptr && found->second.version == *version &&
        &found->second.profile->code_page() == &code_page) {
      return found->second.profile;
    }
  }
  ++g_reads;
  std::optional<FileContent> content = ReadRegularFile(file, kLargestFile);
  if (!content) return nullptr;
  auto profile = std::make_shared<const ParsedProfile>(std::move(content->bytes), code_page);
  ++g_parses;
  Replace(key, content->version, profile, {});
  return profile;
}

void StoreProfile(const FileBelow& file, const FileVersion& written,
                  std::shared_ptr<const ParsedProfile> profile) {
  StoreProfile(KeyOf(file), written, std::move(profile));
}

void ForgetProfile(const FileBelow& file) { ForgetProfile(KeyOf(file)); }

void StoreProfile(const std::string& path, const FileVersion& written,
                  std::shared_ptr<const ParsedProfile> profile) {
  std::shared_ptr<const ParsedProfile> old;  // freed after the lock
  Cache& cache = TheCache();
  base::MutexLock lock(cache.mutex);
  Entry& entry = EntryOf(cache, path);
  // A reader that has already read the new file keeps what it found.
  if (entry.profile != nullptr && entry.version == written) return;
  // Our own replacement shows up at the watch as a change: the next read confirms the new file
  // by its status, and watches it. Rewrites seen since the old file was confirmed, which came
  // before our replacement, may have been rewrites of the new file too: they make it read again.
  old = std::move(entry.profile);
  entry = {written, std::move(profile), {0, entry.confirmed.rewrites}};
}

void ForgetProfile(std::string_view path) {
  Cache& cache = TheCache();
  base::MutexLock lock(cache.mutex);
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
