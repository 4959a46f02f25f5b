// What the headless loop does on Linux alone; what it does everywhere is in headless_loop_test.cc.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/loop/headless_loop_test_support.h"
#include "platform/loop/loop.h"

namespace platform::looptest {
namespace {

using std::chrono::milliseconds;

// A stop that arrives while a handler runs ends the loop after that handler: the other events
// that were waiting in the same turn (a click, a service event, a tick that fell due) never run.
TEST_F(HeadlessLoopTest, AStopDuringAHandlerRunsNoOtherHandlerOfItsTurn) {
  struct Case {
    const char* stopping;  // the handler that sends the stop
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
      SendStop();
    };
    EventHandlers handlers;
    handlers.tick = [&] {
      handle("tick");
      if (seen.size() == 1) {
        SendClick();
        SendServiceEvent();
      }
    };
    handlers.click = [&] { handle("click"); };
    handlers.service_event = [&] { handle("service"); };
    EXPECT_EQ(RunHeadlessLoop(handlers, Options(milliseconds(50))), 0);
    EXPECT_EQ(seen, c.seen);
  }
}

// Either stop signal ends the loop: SIGTERM from the service manager, SIGINT from a terminal.
TEST_F(HeadlessLoopTest, EitherStopSignalEndsTheLoop) {
  for (const int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    int ticks = 0;
    EventHandlers handlers;
    handlers.tick = [&] {
      ++ticks;
      kill(getpid(), signal_number);
    };
    EXPECT_EQ(RunHeadlessLoop(handlers, Options(milliseconds(30))), 0);
    EXPECT_EQ(ticks, 1);
  }
}

}  // namespace
}  // namespace platform::looptest
