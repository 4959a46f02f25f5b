#include "platform/loop/log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace platform {
namespace {

// Runs LogLine in a child whose standard error is a pipe, with JOURNAL_STREAM set by `journal`
// (nullptr: unset; "self": the pipe's own device:inode), and returns what it wrote.
std::string LoggedBy(const char* journal, Priority priority, const std::string& line) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDERR_FILENO);
    close(fds[0]);
    if (journal == nullptr) {
      unsetenv("JOURNAL_STREAM");
    } else if (std::string(journal) == "self") {
      struct stat info {};
      fstat(STDERR_FILENO, &info);
      const std::string value = std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
      setenv("JOURNAL_STREAM", value.c_str(), 1);
    } else {
      setenv("JOURNAL_STREAM", journal, 1);
    }
    LogLine(priority, line);
    _exit(0);
  }
  close(fds[1]);
  std::string out;
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return out;
}

TEST(LogTest, PriorityPrefixOnlyWhenStandardErrorIsTheJournal) {
  struct Case {
    const char* journal;
    Priority priority;
    const char* expected;
  };
  const Case cases[] = {
      {nullptr, Priority::kError, "pagehost: error 1: x\n"},
      {"self", Priority::kError, "<3>pagehost: error 1: x\n"},
      {"self", Priority::kWarning, "<4>pagehost: error 1: x\n"},
      {"self", Priority::kInfo, "<6>pagehost: error 1: x\n"},
      // Inherited from a unit, but standard error went elsewhere.
      {"1:1", Priority::kError, "pagehost: error 1: x\n"},
      {"garbage", Priority::kError, "pagehost: error 1: x\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.journal == nullptr ? "unset" : c.journal);
    EXPECT_EQ(LoggedBy(c.journal, c.priority, "pagehost: error 1: x"), c.expected);
  }
}

TEST(LogTest, OneCallIsOneLine) {
  EXPECT_EQ(LoggedBy(nullptr, Priority::kInfo, "a\nb\r\nc"), "a b  c\n");
}

}  // namespace
}  // namespace platform
