// The rotation window driven in this process on a private X server: when it delivers ticks,
// clicks and signals, its button, and what a failing handler leads to.
#include "platform/loop/window.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "platform/loop/loop.h"
#include "tests/gui/x_display.h"
#include "tests/support/process.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr char kProgram[] = "windowtest";

// The button's place in pixels: 1920, 1440 twips, 1695 × 375 twips, 15 twips to a pixel.
constexpr int kButtonLeft = 128, kButtonTop = 96, kButtonWidth = 113, kButtonHeight = 25;

void Raise(int signal_number) { kill(getpid(), signal_number); }

// One X server for the whole process: the window's connection to it, once open, stays open.
class XServerEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    platform::BlockProgramSignals();
    server_ = std::make_unique<guitest::XServer>();
  }
  void TearDown() override { server_.reset(); }

 private:
  std::unique_ptr<guitest::XServer> server_;
};

[[maybe_unused]] testing::Environment* const kXServer =
    testing::AddGlobalTestEnvironment(new XServerEnvironment);

class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::DisplayAvailable());
    setenv("KAVRO_NO_MESSAGE_BOX", "1", 1);
  }
  // A signal that a test left pending would reach the next test's window.
  void TearDown() override {
    unsetenv("KAVRO_NO_MESSAGE_BOX");
    sigset_t signals;
    sigemptyset(&signals);
    for (int number : {SIGUSR1, SIGHUP, SIGTERM, SIGINT}) sigaddset(&signals, number);
    const timespec no_wait{};
    while (sigtimedwait(&signals, nullptr, &no_wait) > 0) {
    }
  }

  static platform::LoopOptions Options(milliseconds interval) {
    platform::LoopOptions options;
    options.program_name = kProgram;
    options.interval = interval;
    return options;
  }
  static platform::WindowLayout Layout() {
    platform::WindowLayout layout;
    layout.caption = "Kavro  http://www.example.com";
    layout.button_caption = "加密用户刷新";
    return layout;
  }
};

// The X server keeps the window's properties, so they can be read while a handler holds the
// window's thread.
TEST_F(WindowTest, TheCaptionIsTheTitleInUtf8AndTheIconTitleToo) {
  auto layout = Layout();
  layout.caption = "卡沃影视  http://www.example.com/电影";
  guitest::ToolResult title;
  platform::EventHandlers handlers;
  handlers.tick = [&] {
    const std::string window = guitest::WaitForWindowOfClass(kProgram, milliseconds(5000));
    title = guitest::RunTool("xprop", {"-id", window, "_NET_WM_NAME", "_NET_WM_ICON_NAME"});
    Raise(SIGTERM);
  };

  EXPECT_EQ(platform::RunWindow(handlers, Options(milliseconds(200)), layout), 0);
  EXPECT_EQ(title.out, "_NET_WM_NAME(UTF8_STRING) = \"" + layout.caption +
                           "\"\n_NET_WM_ICON_NAME(UTF8_STRING) = \"" + layout.caption + "\"\n");
}

TEST_F(WindowTest, TicksStartOneIntervalAfterTheTimerAndAtMostOneFollowsALongHandler) {
  constexpr milliseconds kInterval(200);
  Clock::time_point ready_at;
  Clock::time_point long_handler_end;
  std::vector<Clock::time_point> ticks;
  platform::EventHandlers handlers;
  handlers.tick = [&] {
    ticks.push_back(Clock::now());
    if (ticks.size() == 1) {
      // Five more ticks fall due meanwhile.
      std::this_thread::sleep_for(milliseconds(1100));
      long_handler_end = Clock::now();
    }
    if (ticks.size() == 5) Raise(SIGTERM);
  };
  auto options = Options(kInterval);
  options.ready = [&] { ready_at = Clock::now(); };

  ASSERT_EQ(platform::RunWindow(handlers, options, Layout()), 0);

  ASSERT_EQ(ticks.size(), 5u);
  EXPECT_GE(ticks[0] - ready_at, milliseconds(150));
  EXPECT_LT(ticks[1] - long_handler_end, milliseconds(150)) << "the tick that fell due is late";
  // The ticks that fell due were one: the next ones keep the timer's schedule (every interval
  // from the start, which is just before ready), from its first point after the handler's end.
  // Lower bounds only, which a busy machine keeps too; the slack is for ready coming late.
  const auto intervals_before_end = (long_handler_end - ready_at) / kInterval + 1;
  const auto next_point = ready_at + intervals_before_end * kInterval - milliseconds(20);
  EXPECT_GE(ticks[2], next_point);
  EXPECT_GE(ticks[3], next_point + kInterval);
  EXPECT_GE(ticks[4], next_point + 2 * kInterval);
}

TEST_F(WindowTest, ASignalDuringAHandlerIsHandledAfterItAndEachSignalHasItsEvent) {
  std::vector<std::string> events;
  platform::EventHandlers handlers;
  handlers.tick = [&] {
    events.push_back("tick");
    Raise(SIGUSR1);
    std::this_thread::sleep_for(milliseconds(300));
    events.push_back("tick end");
  };
  handlers.click = [&] {
    events.push_back("click");
    Raise(SIGHUP);
  };
  handlers.service_event = [&] {
    events.push_back("service event");
    Raise(SIGINT);
  };

  EXPECT_EQ(platform::RunWindow(handlers, Options(milliseconds(1000)), Layout()), 0);
  EXPECT_EQ(events, (std::vector<std::string>{"tick", "tick end", "click", "service event"}));
}

TEST_F(WindowTest, SighupWithoutAServiceHandlerIsIgnored) {
  int ticks = 0;
  platform::EventHandlers handlers;
  handlers.tick = [&] { Raise(++ticks == 1 ? SIGHUP : SIGTERM); };

  EXPECT_EQ(platform::RunWindow(handlers, Options(milliseconds(200)), Layout()), 0);
  EXPECT_EQ(ticks, 2);
}

TEST_F(WindowTest, OnlyAClickInsideTheButtonIsAClick) {
  const int middle_x = kButtonLeft + kButtonWidth / 2;
  const int middle_y = kButtonTop + kButtonHeight / 2;
  std::unique_ptr<testsupport::Child> pointer;
  int clicks = 0;
  int ticks_after_pointer = 0;
  platform::EventHandlers handlers;
  handlers.click = [&] { ++clicks; };
  handlers.tick = [&] {
    // The pointer's clicks are queued in the X server once xdotool has ended.
    if (pointer && !pointer->running() && ++ticks_after_pointer == 3) Raise(SIGTERM);
  };
  auto options = Options(milliseconds(200));
  options.ready = [&] {
    const std::vector<std::string> click_outside_left = {
        "mousemove", "--window", "%1", std::to_string(kButtonLeft - 4), std::to_string(middle_y),
        "click",     "1"};
    const std::vector<std::string> click_outside_below = {
        "mousemove",
        "--window",
        "%1",
        std::to_string(middle_x),
        std::to_string(kButtonTop + kButtonHeight + 4),
        "click",
        "1"};
    const std::vector<std::string> click_inside = {
        "mousemove", "--window", "%1", std::to_string(middle_x), std::to_string(middle_y),
        "click",     "1"};
    std::vector<std::string> args = {"search", "--sync", "--onlyvisible", "--classname", kProgram};
    for (const auto* part : {&click_outside_left, &click_outside_below, &click_inside}) {
      args.insert(args.end(), part->begin(), part->end());
    }
    pointer = std::make_unique<testsupport::Child>(guitest::ToolPath("xdotool"), args);
  };

  EXPECT_EQ(platform::RunWindow(handlers, options, Layout()), 0);
  EXPECT_EQ(pointer->Wait(milliseconds(1000)), 0) << pointer->Stderr();
  EXPECT_EQ(clicks, 1);
}

TEST_F(WindowTest, ClosingTheWindowEndsTheLoopButEscapeDoesNot) {
  std::string window;
  int ticks = 0;
  platform::EventHandlers handlers;
  handlers.tick = [&] {
    ++ticks;
    if (ticks == 1) {
      window = guitest::WaitForWindowOfClass(kProgram, milliseconds(5000));
      guitest::RunTool("xdotool", {"windowfocus", "--sync", window, "key", "Escape"});
    } else if (ticks == 3) {
      guitest::AskToClose(window);
    } else if (ticks == 10) {
      Raise(SIGTERM);  // the window stayed open: the test fails, but ends
    }
  };

  EXPECT_EQ(platform::RunWindow(handlers, Options(milliseconds(200)), Layout()), 0);
  EXPECT_EQ(ticks, 3);
}

TEST_F(WindowTest, AFailingHandlerEndsTheLoopWithItsLine) {
  int ticks = 0;
  platform::EventHandlers handlers;
  handlers.tick = [&] {
    ++ticks;
    Raise(SIGUSR1);  // pending when the handler fails: never delivered
    throw base::Error(base::kNoCurrentRow, "没有当前记录");
  };
  handlers.click = [&] { ADD_FAILURE() << "a click after the failure"; };

  testing::internal::CaptureStderr();
  const int status = platform::RunWindow(handlers, Options(milliseconds(200)), Layout());
  const std::string err = testing::internal::GetCapturedStderr();

  EXPECT_EQ(status, 1);
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(err, std::string(kProgram) + ": error 3021: 没有当前记录\n");
}

// Whatever a handler throws, Load's or a tick's, ends the program with one line and a number.
TEST_F(WindowTest, WhateverAHandlerThrowsIsReportedWithANumber) {
  struct Case {
    const char* what;
    std::function<void()> fail;
    const char* line;
  } cases[] = {
      {"an Error", [] { throw base::Error(base::kNoCurrentRow, "没有当前记录"); },
       "error 3021: 没有当前记录"},
      {"an allocation failure", [] { throw std::bad_alloc(); }, "error 7: out of memory"},
      {"another std::exception", [] { throw std::logic_error("not ready"); },
       "error 51: not ready"},
      {"no std::exception at all", [] { throw 42; }, "error 51: unknown failure"},
  };
  for (const Case& c : cases) {
    for (const bool at_load : {true, false}) {
      platform::EventHandlers handlers;
      (at_load ? handlers.load : handlers.tick) = c.fail;
      testing::internal::CaptureStderr();
      const int status = platform::RunWindow(handlers, Options(milliseconds(200)), Layout());
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(status, 1) << c.what;
      EXPECT_EQ(err, std::string(kProgram) + ": " + c.line + "\n")
          << c.what << (at_load ? " at load" : " in a tick");
    }
  }
}

// The box runs its own loop in the window's thread; the operator, in a thread of its own, finds
// it, keeps a picture of it and answers it.
class MessageBoxTest : public WindowTest, public testing::WithParamInterface<std::string> {};

TEST_P(MessageBoxTest, AFailureIsShownInAMessageBoxUntilItIsDismissed) {
  unsetenv("KAVRO_NO_MESSAGE_BOX");
  const auto fail = [] { throw base::Error(base::kNoCurrentRow, "没有当前记录"); };
  platform::EventHandlers handlers;
  (GetParam() == "load" ? handlers.load : handlers.tick) = fail;

  std::string box;
  std::thread operator_thread([&] {
    box = guitest::WaitForWindowNamed(std::string("^") + kProgram + "$", milliseconds(20000));
    if (box.empty()) return;
    guitest::Screenshot("window-test-message-box-" + GetParam());
    guitest::RunTool("xdotool", {"windowfocus", "--sync", box, "key", "Return"});
  });
  testing::internal::CaptureStderr();
  const int status = platform::RunWindow(handlers, Options(milliseconds(200)), Layout());
  const std::string err = testing::internal::GetCapturedStderr();
  operator_thread.join();

  EXPECT_FALSE(box.empty()) << "no message box";
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err, std::string(kProgram) + ": error 3021: 没有当前记录\n");
}

TEST_F(WindowTest, SigtermTakesTheMessageBoxAway) {
  unsetenv("KAVRO_NO_MESSAGE_BOX");
  platform::EventHandlers handlers;
  handlers.tick = [] { throw base::Error(base::kNoCurrentRow, "没有当前记录"); };

  std::string box;
  std::thread operator_thread([&] {
    box = guitest::WaitForWindowNamed(std::string("^") + kProgram + "$", milliseconds(20000));
    Raise(SIGUSR1);  // dropped: the program is ending
    Raise(SIGTERM);
  });
  testing::internal::CaptureStderr();
  const int status = platform::RunWindow(handlers, Options(milliseconds(200)), Layout());
  testing::internal::GetCapturedStderr();
  operator_thread.join();

  EXPECT_FALSE(box.empty()) << "no message box";
  EXPECT_EQ(status, 1);
}

INSTANTIATE_TEST_SUITE_P(FailingHandler, MessageBoxTest, testing::Values("load", "tick"),
                         [](const auto& param_info) { return param_info.param; });

}  // namespace
