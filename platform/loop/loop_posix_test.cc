#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "platform/loop/loop.h"

namespace platform {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

class HeadlessLoopTest : public testing::Test {
 protected:
  void SetUp() override { BlockProgramSignals(); }
  void TearDown() override {
    // Nothing may stay pending for the next test.
    sigset_t pending;
    sigpending(&pending);
    for (int signal_number : {SIGUSR1, SIGHUP, SIGTERM, SIGINT}) {
      if (sigismember(&pending, signal_number)) {
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, signal_number);
        int taken = 0;
        sigwait(&one, &taken);
      }
    }
  }
  static void Send(int signal_number) { kill(getpid(), signal_number); }
};

TEST_F(HeadlessLoopTest, DeliversEventsInTurnAndClosesOnTerm) {
  std::vector<std::string> seen;
  int ticks = 0;
  EventHandlers handlers;
  handlers.load = [&] { seen.push_back("load"); };
  handlers.tick = [&] {
    seen.push_back("tick");
    ++ticks;
    if (ticks == 1) {
      // Arrive during the handler: they run after it, in the loop's order.
      Send(SIGUSR1);
      Send(SIGHUP);
    }
    if (ticks == 2) Send(SIGTERM);
  };
  handlers.click = [&] { seen.push_back("click"); };
  handlers.service_event = [&] { seen.push_back("service"); };
  LoopOptions options;
  options.program_name = "looptest";
  options.interval = milliseconds(50);
  options.ready = [&] { seen.push_back("ready"); };

  EXPECT_EQ(RunHeadlessLoop(handlers, options), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"load", "ready", "tick", "click", "service", "tick"}));
}

// A stop that arrives while a handler runs ends the loop after that handler: the other events
// that were waiting in the same turn (a click, a service event, a tick that fell due) never run.
TEST_F(HeadlessLoopTest, AStopDuringAHandlerRunsNoOtherHandlerOfItsTurn) {
  struct Case {
    const char* stopping;  // the handler that raises SIGTERM
    std::vector<std::string> seen;
  };
  const Case cases[] = {
      {"click", {"tick", "click"}},
      {"service", {"tick", "click", "service"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stopping);
    std::vector<std::string> seen;
    auto handle = [&](const char* name) {
      seen.push_back(name);
      if (std::string(name) != c.stopping) return;
      // A tick falls due meanwhile, in the same turn.
      std::this_thread::sleep_for(milliseconds(120));
      Send(SIGTERM);
    };
    EventHandlers handlers;
    handlers.tick = [&] {
      handle("tick");
      if (seen.size() == 1) {
        Send(SIGUSR1);
        Send(SIGHUP);
      }
    };
    handlers.click = [&] { handle("click"); };
    handlers.service_event = [&] { handle("service"); };
    LoopOptions options;
    options.interval = milliseconds(50);
    EXPECT_EQ(RunHeadlessLoop(handlers, options), 0);
    EXPECT_EQ(seen, c.seen);
  }
}

TEST_F(HeadlessLoopTest, FirstTickComesOneIntervalAfterStart) {
  const auto start = steady_clock::now();
  steady_clock::time_point first_tick;
  EventHandlers handlers;
  handlers.tick = [&] {
    first_tick = steady_clock::now();
    Send(SIGINT);
  };
  LoopOptions options;
  options.interval = milliseconds(300);
  EXPECT_EQ(RunHeadlessLoop(handlers, options), 0);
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
      Send(SIGTERM);
    }
  };
  LoopOptions options;
  options.interval = milliseconds(100);
  EXPECT_EQ(RunHeadlessLoop(handlers, options), 0);
  // The long tick, one tick for the backlog, at most one on schedule within the 150 ms, and
  // the one that ends the test.
  EXPECT_LE(ticks, 4);
  EXPECT_GE(ticks, 3);
}

TEST_F(HeadlessLoopTest, HangupWithoutServiceHandlerIsIgnored) {
  int ticks = 0;
  EventHandlers handlers;
  handlers.tick = [&] {
    if (++ticks == 1) {
      Send(SIGHUP);
    } else {
      Send(SIGTERM);
    }
  };
  LoopOptions options;
  options.interval = milliseconds(30);
  EXPECT_EQ(RunHeadlessLoop(handlers, options), 0);
  EXPECT_EQ(ticks, 2);
}

TEST_F(HeadlessLoopTest, AFailingHandlerEndsTheLoopWithOneErrorLine) {
  int ticks = 0;
  EventHandlers handlers;
  handlers.click = [] { throw base::Error(53, "File not found"); };
  handlers.tick = [&] {
    if (++ticks == 1) Send(SIGUSR1);
  };
  LoopOptions options;
  options.program_name = "looptest";
  options.interval = milliseconds(30);
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunHeadlessLoop(handlers, options), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "looptest: error 53: File not found\n");
  EXPECT_EQ(ticks, 1);
}

// A stop during a handler reaches the program at once, on another thread, while the handler
// still waits (for a database, say), so that the program can cut the wait short; the loop then
// runs nothing more and ends with status 0.
TEST_F(HeadlessLoopTest, AStopDuringAHandlerCallsTheProgramWhileTheHandlerStillRuns) {
  std::mutex mutex;
  std::condition_variable cut;
  bool called = false;
  std::thread::id caller;
  bool called_during_wait = false;
  int ticks = 0;
  EventHandlers handlers;
  handlers.tick = [&] {
    if (++ticks > 1) return;
    Send(SIGUSR1);  // waits for a turn that never comes
    Send(SIGTERM);
    std::unique_lock<std::mutex> lock(mutex);
    called_during_wait = cut.wait_for(lock, std::chrono::seconds(20), [&] { return called; });
  };
  int clicks = 0;
  handlers.click = [&] { ++clicks; };
  LoopOptions options;
  options.interval = milliseconds(30);
  options.stop_during_handler = [&] {
    const std::lock_guard<std::mutex> lock(mutex);
    called = true;
    caller = std::this_thread::get_id();
    cut.notify_all();
  };
  EXPECT_EQ(RunHeadlessLoop(handlers, options), 0);
  EXPECT_TRUE(called_during_wait);
  EXPECT_NE(caller, std::this_thread::get_id());
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(clicks, 0);
}

// A stop that came before the loop ran (while the program set itself up) ends it before any
// handler, and there is nothing to cut short.
TEST_F(HeadlessLoopTest, AStopBeforeTheLoopRunsNoHandler) {
  int ticks = 0;
  bool called = false;
  EventHandlers handlers;
  handlers.tick = [&] { ++ticks; };
  LoopOptions options;
  options.interval = milliseconds(30);
  options.stop_during_handler = [&] { called = true; };
  Send(SIGTERM);
  EXPECT_EQ(RunHeadlessLoop(handlers, options), 0);
  EXPECT_EQ(ticks, 0);
  EXPECT_FALSE(called);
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
  LoopOptions options;
  options.program_name = "looptest";
  options.interval = milliseconds(30);
  options.outlives = [](const std::exception& failure) {
    return base::ErrorOf(failure).number() == 101;
  };
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunHeadlessLoop(handlers, options), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "looptest: error 101: cannot connect to the database\n"
            "looptest: error 101: cannot connect to the database (no longer, after 3 times)\n"
            "looptest: error 380: the settings are unusable\n");
  EXPECT_EQ(ticks, 5);
}

}  // namespace
}  // namespace platform
