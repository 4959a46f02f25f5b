#include "platform/loop/log.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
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
    FlushLog(std::chrono::seconds(10));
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

// A child logs far more than its standard error, a pipe nobody reads yet, and the queue can hold;
// it must get through all its lines all the same. Once the pipe is read, what comes out is every
// line that fitted, in order, with the lines dropped between them counted where they were lost.
TEST(LogTest, AStreamNobodyReadsHoldsUpNoCallAndTheDroppedLinesAreCounted) {
  constexpr int kLines = 40000;  // about 1.2 MB
  int out[2];
  int done[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDERR_FILENO);
    close(out[0]);
    close(done[0]);
    for (int i = 0; i < kLines; ++i) LogLine(Priority::kInfo, "line " + std::to_string(i));
    const char byte = 'x';
    if (write(done[1], &byte, 1) != 1) _exit(1);
    FlushLog(std::chrono::seconds(20));
    _exit(0);
  }
  close(out[1]);
  close(done[1]);
  pollfd logged{done[0], POLLIN, 0};
  // Nothing reads the pipe meanwhile: a child held up in a write never gets here.
  EXPECT_EQ(poll(&logged, 1, 20000), 1) << "the child is still logging";
  std::string text;
  char buffer[65536];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(out[0]);
  close(done[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  const std::regex dropped_line(": ([0-9]+) log lines dropped: standard error did not take them");
  int next = 0;  // the number the next line of ours should carry
  int dropped = 0;
  int notices = 0;
  size_t begin = 0;
  for (size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
    const std::string line = text.substr(begin, end - begin);
    std::smatch match;
    if (std::regex_search(line, match, dropped_line)) {
      ++notices;
      dropped += std::stoi(match[1]);
      next += std::stoi(match[1]);
    } else {
      ASSERT_EQ(line, "line " + std::to_string(next)) << "after " << notices << " notices";
      ++next;
    }
  }
  EXPECT_EQ(begin, text.size()) << "a line cut short";
  EXPECT_EQ(next, kLines);
  EXPECT_GT(dropped, 0);
  EXPECT_GE(notices, 1);
}

// A standard error whose reader has gone fails every write (with SIGPIPE ignored, as the
// programs have it): the process goes on, and the lines lost are counted and told once the
// stream takes lines again.
TEST(LogTest, LinesAStreamFailsToTakeAreCountedAndTheProcessGoesOn) {
  int gone[2];
  int back[2];
  ASSERT_EQ(pipe(gone), 0);
  ASSERT_EQ(pipe(back), 0);
  close(gone[0]);  // nobody will ever read it
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGPIPE, SIG_IGN);
    dup2(gone[1], STDERR_FILENO);
    close(back[0]);
    for (int i = 0; i < 3; ++i) LogLine(Priority::kError, "lost " + std::to_string(i));
    FlushLog(std::chrono::seconds(10));
    dup2(back[1], STDERR_FILENO);  // a stream that takes lines again
    close(back[1]);
    LogLine(Priority::kInfo, "after");
    FlushLog(std::chrono::seconds(10));
    _exit(0);
  }
  close(gone[1]);
  close(back[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(back[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(back[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(std::regex_match(
      text, std::regex("[^\n]+: 3 log lines dropped: standard error did not take them\nafter\n")))
      << text;
}

}  // namespace
}  // namespace platform
