// Lines on standard error, with the journal's priority prefix when it is the journal.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/loop/log.h"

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

}  // namespace

bool StderrIsJournal() {
  static const bool journal = Decide();
  return journal;
}

void LogLine(Priority priority, std::string_view line) {
  std::string out;
  out.reserve(line.size() + 5);
  if (StderrIsJournal()) {
    out += '<';
    out += static_cast<char>('0' + static_cast<int>(priority));
    out += '>';
  }
  for (char c : line) out += (c == '\n' || c == '\r') ? ' ' : c;
  out += '\n';
  std::string_view left = out;
  while (!left.empty()) {
    const ssize_t n = write(STDERR_FILENO, left.data(), left.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere left to tell
    left.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace platform
