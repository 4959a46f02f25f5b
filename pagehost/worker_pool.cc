/*
 * Runs posted jobs on a fixed set of threads that share one queue under mutex_. Post wakes one
 * worker, Work takes jobs from the front until the pool stops with the queue empty, and Drain
 * waits until nothing is queued or running.
 */
#include "pagehost/worker_pool.h"

#include <utility>

namespace pagehost {

WorkerPool::WorkerPool(int threads) {
  threads_.reserve(static_cast<size_t>(threads));
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() {
  {
    base::MutexLock lock(mutex_);
    // Set under the lock: otherwise a worker that had just tested it could miss the wake-up and
    // sleep on, and join would never return.
    stopping_ = true;
  }
  posted_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::Post(std::function<void()> job) {
  {
    base::MutexLock lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  posted_.notify_one();
}

void WorkerPool::Drain() {
  base::MutexLock lock(mutex_);
  while (!jobs_.empty() || running_ > 0) drained_.wait(mutex_);
}

void WorkerPool::Work() {
  for (;;) {
    std::function<void()> job;
    {
      base::MutexLock lock(mutex_);
      while (jobs_.empty() && !stopping_) posted_.wait(mutex_);
      if (jobs_.empty()) return;  // stopping, and nothing left
      job = std::move(jobs_.front());
      jobs_.pop_front();
      // Counted before the lock is released, so that Drain cannot see an empty queue and return
      // while this job has yet to run.
      ++running_;
    }
    // Runs without the lock, so that other workers can go on and the job itself may call Post.
    job();
    base::MutexLock lock(mutex_);
    --running_;
    if (running_ == 0 && jobs_.empty()) drained_.notify_all();
  }
}

}  // namespace pagehost
