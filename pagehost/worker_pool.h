// A fixed number of threads that run jobs in the order they were posted, each job whole on one
// thread: the page component keeps its page binding per thread, so a page must start and end on
// the thread that started it. A job that throws is told of on standard error as the host's error
// line, and its worker goes on. Safe for concurrent use from multiple threads.
#ifndef KAVRO_PAGEHOST_WORKER_POOL_H_
#define KAVRO_PAGEHOST_WORKER_POOL_H_

#include <condition_variable>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "base/thread_annotations.h"

namespace pagehost {

class WorkerPool {
 public:
  // Throws std::system_error when the system will not make that many threads (none is left).
  explicit WorkerPool(int threads);
  // Runs every job still queued, then ends the threads.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void Post(std::function<void()> job) EXCLUDES(mutex_);
  // Returns once every job posted so far has run.
  void Drain() EXCLUDES(mutex_);

 private:
  void Work() EXCLUDES(mutex_);
  // Runs what is queued, then ends and joins the threads.
  void Stop() EXCLUDES(mutex_);

  base::Mutex mutex_;
  std::condition_variable_any posted_;   // a job is waiting, or the pool stops
  std::condition_variable_any drained_;  // no job waits or runs
  std::deque<std::function<void()>> jobs_ GUARDED_BY(mutex_);
  int running_ GUARDED_BY(mutex_) = 0;
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::vector<std::thread> threads_;
};

}  // namespace pagehost

#endif  // KAVRO_PAGEHOST_WORKER_POOL_H_
