// The process's listener is held under a lock of its own, which a stop from another thread holds
// while it reaches the listener, so that the listener cannot end under it.
#include <utility>

#include "base/mutex.h"
#include "platform/loop/stop_listener.h"

namespace platform {

namespace {

base::Mutex g_listener_mutex;
StopListener* g_listener GUARDED_BY(g_listener_mutex) = nullptr;
// A stop that came while no listener was the process's.
bool g_stop_waiting GUARDED_BY(g_listener_mutex) = false;

}  // namespace

StopListener::StopListener(std::function<void()> during_handler)
    : during_handler_(std::move(during_handler)) {
  base::MutexLock lock(g_listener_mutex);
  g_listener = this;
  if (g_stop_waiting) {
    g_stop_waiting = false;
    base::MutexLock own(mutex_);
    stopped_ = true;
  }
}

StopListener::~StopListener() {
  base::MutexLock lock(g_listener_mutex);
  if (g_listener == this) g_listener = nullptr;
}

bool StopListener::stopped() const {
  base::MutexLock lock(mutex_);
  return stopped_;
}

bool StopListener::BeginHandler() {
  base::MutexLock lock(mutex_);
  if (stopped_) return false;
  in_handler_ = true;
  return true;
}

void StopListener::EndHandler() {
  base::MutexLock lock(mutex_);
  in_handler_ = false;
}

void StopListener::Stop() {
  bool during = false;
  {
    base::MutexLock lock(mutex_);
    during = !stopped_ && in_handler_;
    stopped_ = true;
  }
  if (during && during_handler_) during_handler_();
}

void StopListener::Take() {
  base::MutexLock lock(g_listener_mutex);
  if (g_listener != nullptr) {
    g_listener->Stop();
  } else {
    g_stop_waiting = true;
  }
}

}  // namespace platform
