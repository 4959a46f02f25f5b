// The headless loop as every system runs it; what only one system does is in
// loop_posix_test.cc and loop_win32_test.cc.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "platform/loop/headless_loop_test_support.h"
#include "platform/loop/loop.h"

namespace platform::looptest {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

TEST_F(HeadlessLoopTest, DeliversEventsInTurnAndClosesOnAStop) {
  std::vector<std::string> seen;
  int ticks = 0;
  EventHandlers handlers;
  handlers.load = [&] { seen.push_back("load"); };
  handlers.tick = [&] {
    seen.push_back("tick");
    ++ticks;
    if (ticks == 1) {
      // Arrive during the handler: they run after it, in the loop's order.
      SendClick();
      SendServiceEvent();
    }
    if (ticks == 2) SendStop();
  };
  handlers.click = [&] { seen.push_back("click"); };
  handlers.service_event = [&] { seen.push_back("service"); };
  LoopOptions options = Options(milliseconds(50));
  options.ready = [&] { seen.push_back("ready"); };
  EXPECT_EQ(RunHeadlessLoop(handlers, options), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"load", "ready", "tick", "click", "service", "tick"}));
}

TEST_F(HeadlessLoopTest, FirstTickComesOneIntervalAfterStart) {
  const auto start = steady_clock::now();
  steady_clock::time_point first_tick;
  EventHandlers handlers;
  handlers.tick = [&] {
    first_tick = steady_clock::now();
    SendStop();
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
      SendStop();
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
      SendServiceEvent();
    } else {
      SendStop();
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
    if (++ticks == 1) SendClick();
  };
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunHeadlessLoop(handlers, Options(milliseconds(30))), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), LoopName() + ": error 53: File not found\n");
  EXPECT_EQ(ticks, 1);
}

// A stop from another thread (the system's control handler) during a handler reaches the program
// at once, on that thread, while the handler still waits (for a database, say), so that the
// program can cut the wait short; the loop then runs nothing more and ends with status 0.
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
    SendClick();  // waits for a turn that never comes
    stopper = StopFromAnotherThread();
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
  StopFromAnotherThread().join();
  EXPECT_EQ(RunHeadlessLoop(handlers, options), 0);
  EXPECT_EQ(ticks, 0);
  EXPECT_FALSE(called);

  handlers.tick = [&] {
    ++ticks;
    SendStop();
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
}  // namespace platform::looptest
