// A folder's lock held by another thread of the test, as another writer of the process (or another
// program) would hold it: taken when the object is made, let go when it goes. For the tests of
// the folder lock and of the writers that take it. Header-only: its users link the lock already.
#ifndef KAVRO_TESTS_SUPPORT_FOLDER_LOCK_HOLDER_H_
#define KAVRO_TESTS_SUPPORT_FOLDER_LOCK_HOLDER_H_

#include <future>
#include <string>
#include <thread>
#include <utility>

#include "platform/files/folder_lock.h"

namespace testsupport {

// Holds the lock of the folder of `file`.
class LockHeldElsewhere {
 public:
  explicit LockHeldElsewhere(const std::string& file) {
    std::promise<void> taken;
    std::future<void> is_taken = taken.get_future();
    holder_ = std::thread([this, file, taken = std::move(taken)]() mutable {
      const platform::FolderLock lock(file);
      taken.set_value();
      release_.get_future().wait();
    });
    is_taken.wait();
  }
  ~LockHeldElsewhere() {
    release_.set_value();
    holder_.join();
  }
  LockHeldElsewhere(const LockHeldElsewhere&) = delete;
  LockHeldElsewhere& operator=(const LockHeldElsewhere&) = delete;

 private:
  std::promise<void> release_;
  std::thread holder_;
};

}  // namespace testsupport

#endif  // KAVRO_TESTS_SUPPORT_FOLDER_LOCK_HOLDER_H_
