#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <regex>
#include <string>
#include <thread>

#include "platform/loop/event_log_win32.h"
#include "platform/loop/log.h"

namespace platform {
namespace {

// What LogLine writes while the process's standard error is a pipe of the test's own.
std::string Logged(Priority priority, const std::string& line) {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!CreatePipe(&read, &write, nullptr, 0)) return "CreatePipe failed";
  const HANDLE saved = GetStdHandle(STD_ERROR_HANDLE);
  SetStdHandle(STD_ERROR_HANDLE, write);
  LogLine(priority, line);
  FlushLog(std::chrono::seconds(10));
  SetStdHandle(STD_ERROR_HANDLE, saved);
  CloseHandle(write);
  std::string out;
  char buffer[256];
  DWORD got = 0;
  while (ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
  CloseHandle(read);
  return out;
}

// There is no journal on Windows: a line goes out as given, whatever the environment says.
TEST(LogTest, LinesGoOutAsGiven) {
  _putenv_s("JOURNAL_STREAM", "1:1");
  EXPECT_FALSE(StderrIsJournal());
  for (Priority priority : {Priority::kError, Priority::kWarning, Priority::kInfo}) {
    EXPECT_EQ(Logged(priority, "kavrosvc: error 1: x"), "kavrosvc: error 1: x\n");
  }
  _putenv_s("JOURNAL_STREAM", "");
}

TEST(LogTest, OneCallIsOneLine) {
  EXPECT_EQ(Logged(Priority::kInfo, "a\nb\r\nc"), "a b  c\n");
  EXPECT_EQ(Logged(Priority::kInfo, "\xE5\xBC\xA0\xE4\xB8\x89"), "\xE5\xBC\xA0\xE4\xB8\x89\n");
}

// A program of the window subsystem started from the desktop has no standard error at all.
TEST(LogTest, WithoutStandardErrorNothingIsWritten) {
  const HANDLE saved = GetStdHandle(STD_ERROR_HANDLE);
  SetStdHandle(STD_ERROR_HANDLE, nullptr);
  LogLine(Priority::kError, "kavrosync: error 1: nowhere to tell");
  SetStdHandle(STD_ERROR_HANDLE, saved);
  SUCCEED();
}

std::string ReadAll(HANDLE read) {
  std::string out;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
  return out;
}

// Far more lines than a small pipe nobody reads yet, and the queue, can hold: every call returns
// all the same. Once the pipe is read, what comes out is every line that fitted, in order, with
// the lines dropped between them counted where they were lost.
TEST(LogTest, APipeNobodyReadsHoldsUpNoCallAndTheDroppedLinesAreCounted) {
  constexpr int kLines = 40000;  // about 0.5 MB
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 4096));
  const HANDLE saved = GetStdHandle(STD_ERROR_HANDLE);
  SetStdHandle(STD_ERROR_HANDLE, write);
  std::future<void> logged = std::async(std::launch::async, [] {
    for (int i = 0; i < kLines; ++i) LogLine(Priority::kInfo, "line " + std::to_string(i));
  });
  EXPECT_EQ(logged.wait_for(std::chrono::seconds(20)), std::future_status::ready)
      << "still logging";
  SetStdHandle(STD_ERROR_HANDLE, saved);
  std::future<std::string> text = std::async(std::launch::async, [read] { return ReadAll(read); });
  logged.wait();
  FlushLog(std::chrono::seconds(20));
  CloseHandle(write);
  const std::string out = text.get();
  CloseHandle(read);

  const std::regex dropped_line(
      "^kavro_loop_test: ([0-9]+) log lines dropped: standard error did not take them$");
  int next = 0;
  int dropped = 0;
  int notices = 0;
  size_t begin = 0;
  for (size_t end; (end = out.find('\n', begin)) != std::string::npos; begin = end + 1) {
    const std::string line = out.substr(begin, end - begin);
    std::smatch match;
    if (std::regex_match(line, match, dropped_line)) {
      ++notices;
      dropped += std::stoi(match[1]);
      continue;
    }
    ASSERT_EQ(line, "line " + std::to_string(next + dropped)) << "out of order";
    ++next;
  }
  EXPECT_EQ(begin, out.size()) << "a line left unfinished";
  EXPECT_GT(notices, 0);
  EXPECT_EQ(next + dropped, kLines);
}

// The service's lines: error and warning lines are reported as events, info lines left out, and
// none reaches standard error. Wine's event log keeps no events to read back, so what shows here
// is that reporting is taken (a report refused would come out as a dropped count on standard
// error once lines go there again) and never fails the program.
TEST(LogTest, TheServiceReportsErrorsAndWarningsToTheEventLogAndNothingToStandardError) {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
  const HANDLE saved = GetStdHandle(STD_ERROR_HANDLE);
  SetStdHandle(STD_ERROR_HANDLE, write);
  SendLogToEventLog("KavroLogTest");
  LogLine(Priority::kError, "kavrosvc: error 1: x");
  LogLine(Priority::kWarning, "kavrosvc: warning: y");
  LogLine(Priority::kInfo, "kavrosvc: real1: ok");
  FlushLog(std::chrono::seconds(10));
  SendLogToEventLog("");
  LogLine(Priority::kInfo, "after");
  FlushLog(std::chrono::seconds(10));
  SetStdHandle(STD_ERROR_HANDLE, saved);
  CloseHandle(write);
  EXPECT_EQ(ReadAll(read), "after\n");
  CloseHandle(read);
}

}  // namespace
}  // namespace platform
