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

}  // namespace
}  // namespace platform
