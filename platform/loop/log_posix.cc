// Lines on standard error, with the journal's priority prefix when it is the journal; a line the
// stream does not take at once waits in the log queue.
#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/mutex.h"
#include "platform/loop/log.h"
#include "platform/loop/log_queue.h"

namespace platform {
namespace {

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

// The queue's calls for standard error, its one destination.
LogQueue::Calls StderrCalls() {
  return {
      .write = [](LogQueue::Destination, Priority,
                  const std::string& text) { return WriteAll(text); },
      .takes_at_once =
          [](LogQueue::Destination, const std::string& text) {
            return text.size() <= PIPE_BUF && TakesALineAtOnce();
          },
      .dropped_line =
          [](LogQueue::Destination, uint64_t count) {
            return Framed(Priority::kWarning, std::string(program_invocation_short_name) + ": " +
                                                  std::to_string(count) +
                                                  " log lines dropped: standard error did not "
                                                  "take them");
          },
  };
}

// The queue of this process. A child made by fork() has none of its parent's threads, so it
// gets a queue of its own; the parent's copy is left as it is.
LogQueue& ProcessQueue() {
  static pid_t owner = 0;
  static LogQueue* queue = nullptr;
  static base::Mutex mutex;
  base::MutexLock lock(mutex);
  if (queue == nullptr || owner != getpid()) {
    owner = getpid();
    queue = new LogQueue(StderrCalls());  // never destroyed: its thread and the exit flush use it
  }
  return *queue;
}

}  // namespace

bool StderrIsJournal() {
  static const bool journal = Decide();
  return journal;
}

void LogLine(Priority priority, std::string_view line) {
  ProcessQueue().Write(0, priority, Framed(priority, line));
}

void FlushLog(std::chrono::milliseconds patience) { ProcessQueue().Flush(patience); }

}  // namespace platform
