#include "pagehost/worker_pool.h"

#include <exception>
#include <utility>

#include "base/error.h"
#include "platform/loop/log.h"

namespace pagehost {

WorkerPool::WorkerPool(int threads) {
  threads_.reserve(static_cast<size_t>(threads));
  try {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
  } catch (...) {
    // A thread the system would not make: the ones made so far must end before the pool goes,
    // or their std::thread objects would end the process.
    Stop();
    throw;
  }
}

WorkerPool::~WorkerPool() { Stop(); }

void WorkerPool::Stop() {
  {
    base::MutexLock lock(mutex_);
    stopping_ = true;
  }
  posted_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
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
      ++running_;
    }
    try {
      job();
    } catch (const std::exception& failure) {
      // A job answers for its own failures; one that gets out anyway is told of, and the worker
      // stays for the next job rather than ending the process.
      platform::LogLine(platform::Priority::kError, base::ErrorLine("pagehost", failure));
    }
    base::MutexLock lock(mutex_);
    --running_;
    if (running_ == 0 && jobs_.empty()) drained_.notify_all();
  }
}

}  // namespace pagehost
