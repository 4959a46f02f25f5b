#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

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

}  // namespace
}  // namespace platform
