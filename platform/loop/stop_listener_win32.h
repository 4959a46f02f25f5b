// The stop listener on Windows (stop_listener.h). A stop comes from another thread (the
// console's control handler, the service manager's control handler: StopListener::Take through
// RequestStop in loop_win32.h) or on the loop's own thread (WM_CLOSE to the loop's window, seen
// between handlers). One listener is the process's at a time, the running loop's; a stop that
// comes while no loop runs waits for the next listener, which starts stopped.
#ifndef KAVRO_PLATFORM_LOOP_STOP_LISTENER_WIN32_H_
#define KAVRO_PLATFORM_LOOP_STOP_LISTENER_WIN32_H_

#include <functional>

#include "base/mutex.h"

namespace platform {

class StopListener {
 public:
  // Becomes the process's listener.
  explicit StopListener(std::function<void()> during_handler);
  ~StopListener();
  StopListener(const StopListener&) = delete;
  StopListener& operator=(const StopListener&) = delete;

  bool stopped() const EXCLUDES(mutex_);
  bool BeginHandler() EXCLUDES(mutex_);
  void EndHandler() EXCLUDES(mutex_);

  // A stop came to this listener; `during_handler` runs here when a handler runs. Any thread.
  void Stop() EXCLUDES(mutex_);

  // A stop for the process's listener, or for the next one when none listens. Any thread.
  static void Take();

 private:
  std::function<void()> during_handler_;
  mutable base::Mutex mutex_;
  bool stopped_ GUARDED_BY(mutex_) = false;
  bool in_handler_ GUARDED_BY(mutex_) = false;
};

}  // namespace platform

#endif  // KAVRO_PLATFORM_LOOP_STOP_LISTENER_WIN32_H_
