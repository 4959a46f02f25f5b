// What the headless loop does on Windows alone; what it does everywhere is in
// headless_loop_test.cc.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "platform/loop/headless_loop_test_support.h"
#include "platform/loop/loop.h"
#include "platform/loop/loop_win32.h"

namespace platform::looptest {
namespace {

using std::chrono::milliseconds;

// The loop's window, as another program finds it.
HWND LoopWindow() {
  const std::wstring name(LoopName().begin(), LoopName().end());
  return FindWindowExW(HWND_MESSAGE, nullptr, kLoopWindowClass, name.c_str());
}

// Clicks (and service events) that waited together are one click: a program that was busy
// renews once, not once for every time the button was pressed meanwhile.
TEST_F(HeadlessLoopTest, EventsThatWaitedTogetherCountOnce) {
  int clicks = 0;
  int services = 0;
  EventHandlers handlers;
  handlers.load = [&] {
    for (int i = 0; i < 3; ++i) SendClick();
    for (int i = 0; i < 2; ++i) SendServiceEvent();
  };
  handlers.click = [&] { ++clicks; };
  handlers.service_event = [&] {
    ++services;
    SendStop();
  };
  EXPECT_EQ(RunHeadlessLoop(handlers, Options(milliseconds(5000))), 0);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(services, 1);
}

// A stop that arrives while a handler runs ends the loop after that handler: the other events
// that were waiting with it (a service event, a tick that fell due) never run.
TEST_F(HeadlessLoopTest, AStopDuringAHandlerRunsNoOtherHandler) {
  std::vector<std::string> seen;
  EventHandlers handlers;
  handlers.load = [&] { SendClick(); };
  handlers.click = [&] {
    seen.push_back("click");
    SendServiceEvent();
    std::this_thread::sleep_for(milliseconds(120));  // a tick falls due meanwhile
    SendStop();
  };
  handlers.service_event = [&] { seen.push_back("service"); };
  handlers.tick = [&] { seen.push_back("tick"); };
  EXPECT_EQ(RunHeadlessLoop(handlers, Options(milliseconds(50))), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"click"}));
}

// The window goes with the loop, however it ends: nothing is left for another program to find.
TEST_F(HeadlessLoopTest, AnEndedLoopLeavesNoWindow) {
  EventHandlers handlers;
  handlers.tick = [] { throw base::Error(53, "File not found"); };
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunHeadlessLoop(handlers, Options(milliseconds(30))), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(LoopWindow(), nullptr);
}

}  // namespace
}  // namespace platform::looptest
