// What the headless loop's tests do to a running loop, as each system does it: on Linux the
// program's events are signals to the process (headless_loop_test_support_posix.cc), on Windows
// messages to the loop's window, found by name as another program finds it (..._win32.cc). For
// the tests of one process, on the thread that runs the loop unless a function says otherwise.
#ifndef KAVRO_PLATFORM_LOOP_HEADLESS_LOOP_TEST_SUPPORT_H_
#define KAVRO_PLATFORM_LOOP_HEADLESS_LOOP_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/loop/loop.h"

namespace platform::looptest {

// The loop's program name: the process's own on Windows, where every loop window of the desktop
// is found by name and the tests of other processes run loops at the same time.
const std::string& LoopName();

// Options for a loop named LoopName() that ticks every `interval`.
inline LoopOptions Options(std::chrono::milliseconds interval) {
  LoopOptions options;
  options.program_name = LoopName();
  options.interval = interval;
  return options;
}

// The button's click, the service manager's event, and the stop, as another program sends them.
void SendClick();
void SendServiceEvent();
void SendStop();

// A stop from a thread of its own, as the system's control handler gives one; the caller joins it.
std::thread StopFromAnotherThread();

// Readies the process for a loop before each test (the program's signals blocked), and leaves
// nothing for the next test after it.
class HeadlessLoopTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace platform::looptest

#endif  // KAVRO_PLATFORM_LOOP_HEADLESS_LOOP_TEST_SUPPORT_H_
