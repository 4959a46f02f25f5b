// The stop listener on Linux (stop_listener.h): the stop signals (SIGTERM, SIGINT) taken from a
// signalfd on a thread of their own. The loop learns of a stop at its next look (stopped(), or
// fd() turning readable). The signals must be blocked in every thread (BlockProgramSignals,
// loop.h).
#ifndef KAVRO_PLATFORM_LOOP_STOP_LISTENER_LINUX_H_
#define KAVRO_PLATFORM_LOOP_STOP_LISTENER_LINUX_H_

#include <functional>
#include <thread>

#include "base/mutex.h"
#include "platform/unique_fd_posix.h"

namespace platform {

class StopListener {
 public:
  // Starts listening; throws base::Error when the signals cannot be watched.
  explicit StopListener(std::function<void()> during_handler);
  ~StopListener();
  StopListener(const StopListener&) = delete;
  StopListener& operator=(const StopListener&) = delete;

  // Readable once a stop has come (an eventfd); TakeWakeup() reads it.
  int fd() const { return wake_fd_.get(); }
  void TakeWakeup() const;

  bool stopped() const EXCLUDES(mutex_);

  // A handler is about to run; false (and it must not run) when a stop has come already.
  bool BeginHandler() EXCLUDES(mutex_);
  void EndHandler() EXCLUDES(mutex_);

 private:
  void Listen();

  std::function<void()> during_handler_;
  UniqueFd stop_fd_;  // the stop signals (signalfd)
  UniqueFd wake_fd_;  // to the loop: a stop came
  UniqueFd end_fd_;   // to the listener: end
  mutable base::Mutex mutex_;
  bool stopped_ GUARDED_BY(mutex_) = false;
  bool in_handler_ GUARDED_BY(mutex_) = false;
  std::thread thread_;
};

}  // namespace platform

#endif  // KAVRO_PLATFORM_LOOP_STOP_LISTENER_LINUX_H_
