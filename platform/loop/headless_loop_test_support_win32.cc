#include <windows.h>

#include "platform/loop/headless_loop_test_support.h"
#include "platform/loop/loop_win32.h"

namespace platform::looptest {
namespace {

// What another program (or the service's control handler) does to reach the loop: its window
// found by class and program name, a message posted to it.
void Post(UINT message) {
  const std::wstring name(LoopName().begin(), LoopName().end());
  const HWND window = FindWindowExW(HWND_MESSAGE, nullptr, kLoopWindowClass, name.c_str());
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(PostMessageW(window, message, 0, 0));
}

}  // namespace

const std::string& LoopName() {
  static const std::string name = "looptest-" + std::to_string(GetCurrentProcessId());
  return name;
}

void SendClick() { Post(kClickMessage); }
void SendServiceEvent() { Post(kServiceEventMessage); }
void SendStop() { Post(WM_CLOSE); }

std::thread StopFromAnotherThread() {
  return std::thread([] { RequestStop(); });
}

void HeadlessLoopTest::SetUp() { BlockProgramSignals(); }

void HeadlessLoopTest::TearDown() {}

}  // namespace platform::looptest
