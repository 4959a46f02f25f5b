#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "platform/loop/loop.h"
#include "platform/loop/loop_win32.h"

namespace platform {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The loop's name: the process's own, since every message-only window of the desktop is found by
// name, and the tests of other processes run loops at the same time.
const std::string& LoopName() {
  static const std::string name = "looptest-" + std::to_string(GetCurrentProcessId());
  return name;
}

// What another program (or the service's control handler) does to reach the loop: its window
// found by class and program name, a message posted to it.
HWND LoopWindow() {
  const std::wstring name(LoopName().begin(), LoopName().end());
  return FindWindowExW(HWND_MESSAGE, nullptr, kLoopWindowClass, name.c_str());
}

void Send(UINT message) {
  const HWND window = LoopWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(PostMessageW(window, message, 0, 0));
}

LoopOptions Options(milliseconds interval) {
  LoopOptions options;
  options.program_name = LoopName();
  options.interval = interval;
  return options;
}

class HeadlessLoopTest : public testing::Test {
 protected:
  void SetUp() override { BlockProgramSignals(); }
};

TEST_F(HeadlessLoopTest, DeliversEventsInTurnAndClosesOnClose) {
  std::vector<std::string> seen;
  int ticks = 0;
  EventHandlers handlers;
  handlers.load = [&] { seen.push_back("load"); };
  handlers.tick = [&] {
    seen.push_back("tick");
    ++ticks;
    if (ticks == 1) {
      // Arrive during the handler: they run after it, in the loop's order.
      Send(kClickMessage);
      Send(kServiceEventMessage);
    }
    if (ticks == 2) Send(WM_CLOSE);
  };
  handlers.click = [&] { seen.push_back("click"); };
  handlers.service_event = [&] { seen.push_back("service"); };
  LoopOptions options = Options(milliseconds(50));
  options.ready = [&] { seen.push_back("ready"); };

  EXPECT_EQ(RunHeadlessLoop(handlers, options), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"load", "ready", "tick", "click", "service", "tick"}));
}

// Clicks (and service events) that waited together are one click: a program that was busy
// renews once, not once for every time the button was pressed meanwhile.
TEST_F(HeadlessLoopTest, EventsThatWaitedTogetherCountOnce) {
  int clicks = 0;
  int services = 0;
  EventHandlers handlers;
  handlers.load = [&] {
    for (int i = 0; i < 3; ++i) Send(kClickMessage);
    for (int i = 0; i < 2; ++i) Send(kServiceEventMessage);
  };
  handlers.click = [&] { ++clicks; };
  handlers.service_event = [&] {
    ++services;
    Send(WM_CLOSE);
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
  handlers.load = [&] { Send(kClickMessage); };
  handlers.click = [&] {
    seen.push_back("click");
    Send(kServiceEventMessage);
    std::this_thread::sleep_for(milliseconds(120));  // a tick falls due meanwhile
    Send(WM_CLOSE);
  };
  handlers.service_event = [&] { seen.push_back("service"); };
  handlers.tick = [&] { seen.push_back("tick"); };
  EXPECT_EQ(RunHeadlessLoop(handlers, Options(milliseconds(50))), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"click"}));
}

TEST_F(HeadlessLoopTest, FirstTickComesOneIntervalAfterStart) {
  const auto start = steady_clock::now();
  steady_clock::time_point first_tick;
  EventHandlers handlers;
  handlers.tick = [&] {
    first_tick = steady_clock::now();
    Send(WM_CLOSE);
  };
  EXPECT_EQ(RunHeadlessLoop(handlers, Options(milliseconds(300))), 0);
  EXPECT_GE(first_tick - start, milliseconds(290));
}

TEST_F(HeadlessLoopTest, TicksDueDuringAHandlerComeAsOne) {
  int ticks = 0;
  steady_clock::time_point long_tick_end;
  EventHandlers handlers;
  handlers.tick = [&] {
    ++ticks;
    if (ticks == 1) {
      std::this_thread::sleep_for(milliseconds(1000));  // ten intervals fall due meanwhile
      long_tick_end = steady_clock::now();
    } else if (steady_clock::now() - long_tick_end > milliseconds(150)) {
      Send(WM_CLOSE);
    }
  };
  EXPECT_EQ(RunHeadlessLoop(handlers, Options(milliseconds(100))), 0);
  // The long tick, one tick for the backlog, at most one on schedule within the 150 ms, and
  // the one that ends the test.
  EXPECT_LE(ticks, 4);
  EXPECT_GE(ticks, 3);
}

TEST_F(HeadlessLoopTest, AServiceEventWithoutItsHandlerIsIgnored) {
  int ticks = 0;
  EventHandlers handlers;
  handlers.tick = [&] {
    if (++ticks == 1) {
      Send(kServiceEventMessage);
    } else {
      Send(WM_CLOSE);
    }
  };
  EXPECT_EQ(RunHeadlessLoop(handlers, Options(milliseconds(30))), 0);
  EXPECT_EQ(ticks, 2);
}

TEST_F(HeadlessLoopTest, AFailingHandlerEndsTheLoopWithOneErrorLine) {
  int ticks = 0;
  EventHandlers handlers;
  handlers.click = [] { throw base::Error(53, "File not found"); };
  handlers.tick = [&] {
    if (++ticks == 1) Send(kClickMessage);
  };
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunHeadlessLoop(handlers, Options(milliseconds(30))), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), LoopName() + ": error 53: File not found\n");
  EXPECT_EQ(ticks, 1);
  // The window went with the loop: nothing is left for another program to find.
  EXPECT_EQ(LoopWindow(), nullptr);
}

// A stop from another thread (the console's or the service manager's control handler) during a
// handler reaches the program at once, on that thread, while the handler still waits, so that
// the program can cut the wait short; the loop then runs nothing more and ends with status 0.
TEST_F(HeadlessLoopTest, AStopDuringAHandlerCallsTheProgramWhileTheHandlerStillRuns) {
  std::mutex mutex;
  std::condition_variable cut;
  bool called = false;
  std::thread::id caller;
  bool called_during_wait = false;
  int ticks = 0;
  std::thread stopper;
  EventHandlers handlers;
  handlers.tick = [&] {
    if (++ticks > 1) return;
    Send(kClickMessage);  // waits for a turn that never comes
    stopper = std::thread([] { RequestStop(); });
    std::unique_lock<std::mutex> lock(mutex);
    called_during_wait = cut.wait_for(lock, std::chrono::seconds(20), [&] { return called; });
  };
  int clicks = 0;
  handlers.click = [&] { ++clicks; };
  LoopOptions options = Options(milliseconds(30));
  options.stop_during_handler = [&] {
    const std::lock_guard<std::mutex> lock(mutex);
    called = true;
    caller = std::this_thread::get_id();
    cut.notify_all();
  };
  EXPECT_EQ(RunHeadlessLoop(handlers, options), 0);
  stopper.join();
  EXPECT_TRUE(called_during_wait);
  EXPECT_NE(caller, std::this_thread::get_id());
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(clicks, 0);
}

// A stop that came before the loop ran (while the program set itself up) ends it before any
// handler, and there is nothing to cut short; it is taken, not left for a later loop.
TEST_F(HeadlessLoopTest, AStopBeforeTheLoopRunsNoHandler) {
  int ticks = 0;
  bool called = false;
  EventHandlers handlers;
  handlers.tick = [&] { ++ticks; };
  LoopOptions options = Options(milliseconds(30));
  options.stop_during_handler = [&] { called = true; };
  RequestStop();
  EXPECT_EQ(RunHeadlessLoop(handlers, options), 0);
  EXPECT_EQ(ticks, 0);
  EXPECT_FALSE(called);

  handlers.tick = [&] {
    ++ticks;
    Send(WM_CLOSE);
  };
  EXPECT_EQ(RunHeadlessLoop(handlers, options), 0);
  EXPECT_EQ(ticks, 1);
}

// A failure the program outlives is written as its error line and the loop goes on; the same line
// again is not written again, and the handler that next returns normally ends its run. A failure
// it does not outlive still ends the loop.
TEST_F(HeadlessLoopTest, AFailureTheProgramOutlivesIsWrittenAndTheLoopGoesOn) {
  int ticks = 0;
  EventHandlers handlers;
  handlers.tick = [&] {
    ++ticks;
    if (ticks <= 3) throw base::Error(101, "cannot connect to the database");
    if (ticks == 5) throw base::Error(380, "the settings are unusable");
  };
  LoopOptions options = Options(milliseconds(30));
  options.outlives = [](const std::exception& failure) {
    return base::ErrorOf(failure).number() == 101;
  };
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunHeadlessLoop(handlers, options), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            LoopName() + ": error 101: cannot connect to the database\n" + LoopName() +
                ": error 101: cannot connect to the database (no longer, after 3 times)\n" +
                LoopName() + ": error 380: the settings are unusable\n");
  EXPECT_EQ(ticks, 5);
}

}  // namespace
}  // namespace platform
