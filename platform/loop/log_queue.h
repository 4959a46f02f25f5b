// The queue behind the log lines (log.h), the same on every system: a line goes out at once when
// nothing waits before it and its destination takes it without waiting; otherwise it joins a
// bounded queue that a writer thread of its own empties, in order. A line that finds the queue
// full is dropped and counted, and so is a line its destination fails to take; the count goes out
// as a line of its own, in the place of the lines it stands for, before the next line queued, or
// once the queue is empty again. What a destination is, how a line is written to it and what the
// count's line says are the system's (log_posix.cc, log_win32.cc).
//
// Safe for concurrent use from multiple threads. The writer thread starts with the first queued
// line and runs to the end of the process; a queue is therefore never destroyed.
#ifndef KAVRO_PLATFORM_LOOP_LOG_QUEUE_H_
#define KAVRO_PLATFORM_LOOP_LOG_QUEUE_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "base/mutex.h"
#include "base/thread_annotations.h"
#include "platform/loop/log.h"

namespace platform {

class LogQueue {
 public:
  // The system's stream or handle a line goes to, as a number; the system says what it means.
  using Destination = uintptr_t;

  struct Calls {
    // Writes `text` whole to `destination`; false when it did not take it all.
    std::function<bool(Destination destination, Priority priority, const std::string& text)> write;
    // Whether `destination` takes `text` now without waiting. Called with the queue's lock held.
    std::function<bool(Destination destination, const std::string& text)> takes_at_once;
    // The line that stands for `count` lines dropped on their way to `destination`.
    std::function<std::string(Destination destination, uint64_t count)> dropped_line;
  };

  explicit LogQueue(Calls calls) : calls_(std::move(calls)) {}
  LogQueue(const LogQueue&) = delete;
  LogQueue& operator=(const LogQueue&) = delete;

  // `text` as it is to be written, for `destination`.
  void Write(Destination destination, Priority priority, std::string text) EXCLUDES(mutex_);

  // Waits until every line given so far has been written, or until the writer has written
  // nothing for `patience`.
  void Flush(std::chrono::milliseconds patience) EXCLUDES(mutex_);

 private:
  struct Queued {
    std::string text;
    Priority priority = Priority::kInfo;
    Destination destination = 0;
    uint64_t lines = 1;  // one, or the count of those dropped before it
  };

  // The lines dropped since the last one queued, as a line of their own for `destination`.
  void PutDroppedCount(Destination destination) REQUIRES(mutex_);
  // Holds the lock except while it writes. A line the destination fails to take is counted with
  // the dropped ones, and the count goes out before the next line that comes: not at once, which
  // against a destination that fails every write would spin.
  [[noreturn]] void Run() EXCLUDES(mutex_);

  const Calls calls_;
  base::Mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<Queued> queue_ GUARDED_BY(mutex_);
  Destination last_destination_ GUARDED_BY(mutex_) = 0;
  size_t queued_bytes_ GUARDED_BY(mutex_) = 0;
  uint64_t dropped_ GUARDED_BY(mutex_) = 0;
  uint64_t written_ GUARDED_BY(mutex_) = 0;
  bool writing_ GUARDED_BY(mutex_) = false;  // the thread is in a write, without the lock
  bool started_ GUARDED_BY(mutex_) = false;
};

}  // namespace platform

#endif  // KAVRO_PLATFORM_LOOP_LOG_QUEUE_H_
