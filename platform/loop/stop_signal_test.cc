#include "platform/loop/stop_signal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

namespace platform {
namespace {

using std::chrono::milliseconds;

// Each stop signal ends the wait, whether it comes during the wait (sent here from the work done
// meanwhile, on its third period) or was already waiting when the wait began.
TEST(WaitForStopSignal, EndsAtEitherStopSignalAndWorksMeanwhile) {
  BlockStopSignals();
  for (const int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    int periods = 0;
    WaitForStopSignal(milliseconds(1), [&] {
      if (++periods == 3) kill(getpid(), signal_number);
    });
    EXPECT_EQ(periods, 3);

    kill(getpid(), signal_number);
    int late = 0;
    WaitForStopSignal(milliseconds(1), [&] { ++late; });
    EXPECT_EQ(late, 0);
  }
}

// SIGHUP is handed to its function on the waiting thread, once per signal, and the wait goes on
// until a stop signal.
TEST(WaitForStopSignal, HangupIsHandedOnAndTheWaitGoesOn) {
  BlockStopSignals();
  int periods = 0;
  int hangups = 0;
  WaitForStopSignal(
      milliseconds(1),
      [&] {
        ++periods;
        if (periods == 2 || periods == 4) kill(getpid(), SIGHUP);
        if (periods == 6) kill(getpid(), SIGTERM);
      },
      [&] { ++hangups; });
  EXPECT_EQ(hangups, 2);
  EXPECT_EQ(periods, 6);
}

}  // namespace
}  // namespace platform
