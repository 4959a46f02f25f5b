// A mutex that clang's thread-safety analysis understands (std::mutex carries no annotations in
// libstdc++), and the scoped lock that goes with it. Members it guards are marked
// GUARDED_BY(mutex_); functions that expect it held are marked REQUIRES(mutex_).
#ifndef KAVRO_BASE_MUTEX_H_
#define KAVRO_BASE_MUTEX_H_

#include <mutex>

#include "base/thread_annotations.h"

namespace base {

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock() ACQUIRE() { mutex_.lock(); }
  void Unlock() RELEASE() { mutex_.unlock(); }
  // For a std::condition_variable_any, which locks and unlocks through these.
  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

// Holds `mutex` from construction to the end of the scope.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.Lock(); }
  ~MutexLock() RELEASE() { mutex_.Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

}  // namespace base

#endif  // KAVRO_BASE_MUTEX_H_
