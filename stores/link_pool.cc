/*
 * Lends links out and takes them back under one mutex. Give appends at the back and Take searches
 * from there, so the link returned last is reused first. Both run Expire beforehand, which moves
 * stale links into a local list that outlives the lock.
 */
#include "stores/link_pool.h"

#include <utility>

namespace stores {

LinkPool& LinkPool::Process() {
  static LinkPool pool;
  return pool;
}

LinkPool::~LinkPool() {
  base::MutexLock lock(mutex_);
  idle_.clear();
}

void LinkPool::Expire(const std::string* family, const std::string* version,
                      std::vector<std::unique_ptr<Link>>* closing) {
  const auto oldest = std::chrono::steady_clock::now() - kMaxIdleTime;
  size_t kept = 0;
  for (size_t i = 0; i < idle_.size(); ++i) {
    Idle& idle = idle_[i];
    // With a null family, as Give passes, age alone decides and no file is looked up.
    const bool outdated = family != nullptr && idle.family == *family &&
                          (idle.version != *version || !StillReachesItsFile(*idle.link));
    if (outdated || idle.link->idle_since < oldest) {
      closing->push_back(std::move(idle.link));
    } else {
      // Compacts in place, keeping the order: of entries 0, 1, 2 with 1 dropped, 2 moves to slot 1
      // and the resize to 2 cuts the tail.
      if (kept != i) idle_[kept] = std::move(idle);
      ++kept;
    }
  }
  idle_.resize(kept);
}

std::unique_ptr<Link> LinkPool::Take(const std::string& family, const std::string& version) {
  std::vector<std::unique_ptr<Link>> closing;  // closed after the lock: a disconnect may wait
  base::MutexLock lock(mutex_);
  Expire(&family, &version, &closing);
  for (size_t i = idle_.size(); i-- > 0;) {
    if (idle_[i].family == family && idle_[i].version == version) {
      std::unique_ptr<Link> link = std::move(idle_[i].link);
      idle_.erase(idle_.begin() + static_cast<std::ptrdiff_t>(i));
      return link;
    }
  }
  return nullptr;
}

void LinkPool::Give(const std::string& family, const std::string& version,
                    std::unique_ptr<Link> link) {
  std::vector<std::unique_ptr<Link>> closing;
  link->idle_since = std::chrono::steady_clock::now();
  base::MutexLock lock(mutex_);
  Expire(nullptr, nullptr, &closing);
  // Expire has already run, so a link still young is closed only when 64 remain.
  if (idle_.size() >= kMaxIdle) {
    closing.push_back(std::move(idle_.front().link));
    idle_.erase(idle_.begin());
  }
  idle_.push_back({family, version, std::move(link)});
}

size_t LinkPool::idle_count() {
  base::MutexLock lock(mutex_);
  return idle_.size();
}

}  // namespace stores
