#include "platform/loop/log_queue.h"

#include <cstdlib>
#include <thread>
#include <utility>

namespace platform {
namespace {

// Lines in the queue, in bytes: a pass over hundreds of servers, many times over.
constexpr size_t kMostQueuedBytes = size_t{256} * 1024;
constexpr std::chrono::milliseconds kPatienceAtExit{500};

}  // namespace

void LogQueue::Write(Destination destination, Priority priority, std::string text) {
  base::MutexLock lock(mutex_);
  if (queue_.empty() && !writing_ && dropped_ == 0 && calls_.takes_at_once(destination, text)) {
    if (!calls_.write(destination, priority, text)) ++dropped_;
    last_destination_ = destination;
    return;
  }
  if (queued_bytes_ + text.size() > kMostQueuedBytes) {
    ++dropped_;
    return;
  }
  PutDroppedCount(destination);
  queued_bytes_ += text.size();
  queue_.push_back({std::move(text), priority, destination, 1});
  if (!started_) {
    started_ = true;
    // At the program's exit the queue is written out, for half a second at most when the
    // destination takes nothing.
    std::atexit([] { FlushLog(kPatienceAtExit); });
    // Never joined: at exit it may be waiting on a destination that takes nothing (and MinGW
    // ends the other threads before static destructors run).
    std::thread([this] { Run(); }).detach();
  }
  changed_.notify_all();
}

void LogQueue::Flush(std::chrono::milliseconds patience) {
  base::MutexLock lock(mutex_);
  if (started_) PutDroppedCount(last_destination_);
  changed_.notify_all();
  uint64_t written = written_;
  while (!queue_.empty() || writing_) {
    if (changed_.wait_for(mutex_, patience) == std::cv_status::timeout && written == written_) {
      return;
    }
    written = written_;
  }
}

void LogQueue::PutDroppedCount(Destination destination) {
  last_destination_ = destination;
  if (dropped_ == 0) return;
  std::string line = calls_.dropped_line(destination, dropped_);
  queued_bytes_ += line.size();
  queue_.push_back({std::move(line), Priority::kWarning, destination, dropped_});
  dropped_ = 0;
}

void LogQueue::Run() {
  mutex_.Lock();
  for (;;) {
    while (queue_.empty()) changed_.wait(mutex_);
    Queued line = std::move(queue_.front());
    queue_.pop_front();
    queued_bytes_ -= line.text.size();
    writing_ = true;
    mutex_.Unlock();
    const bool taken = calls_.write(line.destination, line.priority, line.text);
    mutex_.Lock();
    writing_ = false;
    ++written_;
    if (!taken) {
      dropped_ += line.lines;
    } else if (queue_.empty()) {
      PutDroppedCount(line.destination);
    }
    changed_.notify_all();
  }
}

}  // namespace platform
