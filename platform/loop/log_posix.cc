// Lines on standard error, with the journal's priority prefix when it is the journal, and the
// queue and writer thread for a stream that does not take them at once.
#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <thread>

#include "base/mutex.h"
#include "platform/loop/log.h"

namespace platform {
namespace {

// A line waiting to go out, and how many lines it stands for: one, or the count of those dropped
// before it, which are counted again should it fail as well.
struct Queued {
  std::string text;
  uint64_t lines = 1;
};

// Lines in the queue, in bytes: a pass over hundreds of servers, many times over.
constexpr size_t kMostQueuedBytes = size_t{256} * 1024;
constexpr std::chrono::milliseconds kPatienceAtExit{500};

bool Decide() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (stream == nullptr) return false;
  unsigned long long device = 0;
  unsigned long long inode = 0;
  if (std::sscanf(stream, "%llu:%llu", &device, &inode) != 2) return false;
  struct stat info {};
  // A program started from a unit inherits JOURNAL_STREAM even when its standard error was sent
  // elsewhere: only the very stream systemd named is the journal.
  return fstat(STDERR_FILENO, &info) == 0 && info.st_dev == device && info.st_ino == inode;
}

std::string Prefix(Priority priority) {
  if (!StderrIsJournal()) return "";
  return std::string{'<', static_cast<char>('0' + static_cast<int>(priority)), '>'};
}

// `line` as it goes out: the prefix, line breaks as blanks, one line feed.
std::string Framed(Priority priority, std::string_view line) {
  std::string out = Prefix(priority);
  out.reserve(out.size() + line.size() + 1);
  for (char c : line) out += (c == '\n' || c == '\r') ? ' ' : c;
  out += '\n';
  return out;
}

// False when the stream did not take it all: closed, a pipe whose reader has gone (EPIPE, with
// SIGPIPE ignored), a full disk.
bool WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(STDERR_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Whether standard error takes a line of up to PIPE_BUF bytes without waiting: a pipe, socket or
// terminal with room for it (a file always has room). A closed one takes it too, into nothing.
bool TakesALineAtOnce() {
  pollfd fd{STDERR_FILENO, POLLOUT, 0};
  const int ready = poll(&fd, 1, 0);
  return ready != 0 && (ready < 0 || (fd.revents & (POLLOUT | POLLERR | POLLHUP | POLLNVAL)) != 0);
}

class Writer {
 public:
  void Write(std::string line) EXCLUDES(mutex_) {
    base::MutexLock lock(mutex_);
    if (queue_.empty() && !writing_ && dropped_ == 0 && line.size() <= PIPE_BUF &&
        TakesALineAtOnce()) {
      if (!WriteAll(line)) ++dropped_;
      return;
    }
    if (queued_bytes_ + line.size() > kMostQueuedBytes) {
      ++dropped_;
      return;
    }
    PutDroppedCount();
    queued_bytes_ += line.size();
    queue_.push_back({std::move(line), 1});
    if (!started_) {
      started_ = true;
      std::atexit([] { FlushLog(kPatienceAtExit); });
      // Never joined: at exit it may be waiting on a stream that takes nothing.
      std::thread([this] { Run(); }).detach();
    }
    changed_.notify_all();
  }

  void Flush(std::chrono::milliseconds patience) EXCLUDES(mutex_) {
    base::MutexLock lock(mutex_);
    if (started_) PutDroppedCount();
    changed_.notify_all();
    uint64_t written = written_;
    while (!queue_.empty() || writing_) {
      if (changed_.wait_for(mutex_, patience) == std::cv_status::timeout && written == written_) {
        return;
      }
      written = written_;
    }
  }

 private:
  // The lines dropped since the last one queued, as a line of their own.
  void PutDroppedCount() REQUIRES(mutex_) {
    if (dropped_ == 0) return;
    std::string line = Framed(Priority::kWarning, std::string(program_invocation_short_name) +
                                                      ": " + std::to_string(dropped_) +
                                                      " log lines dropped: standard error did "
                                                      "not take them");
    queued_bytes_ += line.size();
    queue_.push_back({std::move(line), dropped_});
    dropped_ = 0;
  }

  // Runs to the end of the process, holding the lock except while it writes. A line the stream
  // fails to take is counted with the dropped ones, and the count goes out before the next line
  // that comes: not at once, which against a stream that fails every write would spin.
  [[noreturn]] void Run() EXCLUDES(mutex_) {
    mutex_.Lock();
    for (;;) {
      while (queue_.empty()) changed_.wait(mutex_);
      Queued line = std::move(queue_.front());
      queue_.pop_front();
      queued_bytes_ -= line.text.size();
      writing_ = true;
      mutex_.Unlock();
      const bool taken = WriteAll(line.text);
      mutex_.Lock();
      writing_ = false;
      ++written_;
      if (!taken) {
        dropped_ += line.lines;
      } else if (queue_.empty()) {
        PutDroppedCount();
      }
      changed_.notify_all();
    }
  }

  base::Mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<Queued> queue_ GUARDED_BY(mutex_);
  size_t queued_bytes_ GUARDED_BY(mutex_) = 0;
  uint64_t dropped_ GUARDED_BY(mutex_) = 0;
  uint64_t written_ GUARDED_BY(mutex_) = 0;
  bool writing_ GUARDED_BY(mutex_) = false;  // the thread is in a write, without the lock
  bool started_ GUARDED_BY(mutex_) = false;
};

// The writer of this process. A child made by fork() has none of its parent's threads, so it
// gets a writer of its own; the parent's copy is left as it is.
Writer& ProcessWriter() {
  static pid_t owner = 0;
  static Writer* writer = nullptr;
  static base::Mutex mutex;
  base::MutexLock lock(mutex);
  if (writer == nullptr || owner != getpid()) {
    owner = getpid();
    writer = new Writer;  // never destroyed: its thread and the exit flush use it to the end
  }
  return *writer;
}

}  // namespace

bool StderrIsJournal() {
  static const bool journal = Decide();
  return journal;
}

void LogLine(Priority priority, std::string_view line) {
  ProcessWriter().Write(Framed(priority, line));
}

void FlushLog(std::chrono::milliseconds patience) { ProcessWriter().Flush(patience); }

}  // namespace platform
