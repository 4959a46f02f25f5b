// The headless loop under a service manager: a datagram socket of the test's own, named by
// NOTIFY_SOCKET as systemd names its own, receives what the loop and its handlers tell it.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/loop/loop.h"
#include "platform/loop/service.h"
#include "tests/support/process.h"

namespace platform {
namespace {

using std::chrono::milliseconds;

class LoopServiceTest : public testing::Test {
 protected:
  void SetUp() override {
    BlockProgramSignals();
    const std::string path = dir_.path() + "/notify";
    socket_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(socket_, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    setenv("NOTIFY_SOCKET", path.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("NOTIFY_SOCKET");
    unsetenv("WATCHDOG_USEC");
    unsetenv("WATCHDOG_PID");
    close(socket_);
  }

  static void AskForWatchdog(milliseconds interval) {
    setenv("WATCHDOG_USEC", std::to_string(interval.count() * 1000).c_str(), 1);
    setenv("WATCHDOG_PID", std::to_string(getpid()).c_str(), 1);
  }

  // The notices that arrived since the last call, in order.
  std::vector<std::string> Received() {
    std::vector<std::string> messages;
    char buffer[512];
    for (ssize_t n; (n = recv(socket_, buffer, sizeof buffer, 0)) > 0;) {
      messages.emplace_back(buffer, static_cast<size_t>(n));
    }
    return messages;
  }

  static long Count(const std::vector<std::string>& messages, const std::string& message) {
    return std::count(messages.begin(), messages.end(), message);
  }

  testsupport::TempDir dir_;
  int socket_ = -1;
};

// READY=1 comes once the first handler has returned, not when the timer starts; the handlers'
// STATUS= lines go out as they give them; WATCHDOG=1 comes while the loop waits and between
// handlers, and never while a handler runs, however long it takes.
TEST_F(LoopServiceTest, ReadyAfterTheFirstHandlerAndTheWatchdogOnlyFromTheLoop) {
  AskForWatchdog(milliseconds(200));
  std::vector<std::string> at_start;
  std::vector<std::vector<std::string>> at_tick;
  std::vector<std::string> during_long_tick;
  EventHandlers handlers;
  handlers.tick = [&] {
    at_tick.push_back(Received());
    NotifyStatus("pass " + std::to_string(at_tick.size()) + "\nsecond line");
    if (at_tick.size() == 1) {
      Received();                                      // our own status
      std::this_thread::sleep_for(milliseconds(500));  // two and a half watchdog intervals
      during_long_tick = Received();
    }
    if (at_tick.size() == 3) kill(getpid(), SIGTERM);
  };
  LoopOptions options;
  options.interval = milliseconds(400);
  options.ready_after_first_handler = true;
  options.ready = [&] { at_start = Received(); };

  ASSERT_EQ(RunHeadlessLoop(handlers, options), 0);
  const std::vector<std::string> at_end = Received();

  ASSERT_EQ(at_tick.size(), 3u);
  EXPECT_EQ(Count(at_start, "READY=1"), 0);
  EXPECT_EQ(Count(at_tick[0], "READY=1"), 0);
  EXPECT_GE(Count(at_tick[0], "WATCHDOG=1"), 1) << "none while waiting for the first tick";
  EXPECT_TRUE(during_long_tick.empty()) << during_long_tick[0];
  // The tick that fell due during the long one follows it at once.
  EXPECT_EQ(at_tick[1], (std::vector<std::string>{"READY=1", "WATCHDOG=1"}));
  EXPECT_GE(Count(at_tick[2], "WATCHDOG=1"), 1);
  EXPECT_EQ(Count(at_tick[2], "READY=1"), 0);
  EXPECT_EQ(at_tick[2].front(), "STATUS=pass 2 second line");
  EXPECT_EQ(Count(at_end, "STATUS=pass 3 second line"), 1);
  EXPECT_EQ(Count(at_end, "READY=1"), 0);
}

// A first handler that fails ends the program without READY=1, so the service manager sees a
// failed start; without WATCHDOG_USEC no watchdog notice is sent either.
TEST_F(LoopServiceTest, AFailingFirstHandlerNeverSaysReady) {
  EventHandlers handlers;
  handlers.tick = [] { throw std::runtime_error("no catalogue"); };
  LoopOptions options;
  options.program_name = "servicetest";
  options.interval = milliseconds(200);
  options.ready_after_first_handler = true;
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunHeadlessLoop(handlers, options), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "servicetest: error 51: no catalogue\n");
  EXPECT_EQ(Received(), std::vector<std::string>{});
}

// A program that outlives a failed handler says READY=1 only once one has returned normally.
TEST_F(LoopServiceTest, ReadyWaitsForAHandlerThatReturnedNormally) {
  int ticks = 0;
  std::vector<std::vector<std::string>> at_tick;
  EventHandlers handlers;
  handlers.tick = [&] {
    at_tick.push_back(Received());
    if (++ticks == 1) throw std::runtime_error("the database is down");
    if (ticks == 3) kill(getpid(), SIGTERM);
  };
  LoopOptions options;
  options.program_name = "servicetest";
  options.interval = milliseconds(100);
  options.ready_after_first_handler = true;
  options.outlives = [](const std::exception&) { return true; };
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunHeadlessLoop(handlers, options), 0);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(at_tick.size(), 3u);
  EXPECT_EQ(Count(at_tick[1], "READY=1"), 0);  // after the failed first tick
  EXPECT_EQ(Count(at_tick[2], "READY=1"), 1);  // after the second, which returned
}

}  // namespace
}  // namespace platform
