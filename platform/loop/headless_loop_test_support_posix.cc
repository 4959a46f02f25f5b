/*
 * Drives the loop with signals the process sends to itself; while blocked, they stay pending until
 * something takes them.
 */
#include <signal.h>
#include <unistd.h>

#include "platform/loop/headless_loop_test_support.h"

namespace platform::looptest {

const std::string& LoopName() {
  static const std::string name = "looptest";
  return name;
}

void SendClick() { kill(getpid(), SIGUSR1); }
void SendServiceEvent() { kill(getpid(), SIGHUP); }
void SendStop() { kill(getpid(), SIGTERM); }

std::thread StopFromAnotherThread() {
  return std::thread([] { kill(getpid(), SIGTERM); });
}

void HeadlessLoopTest::SetUp() { BlockProgramSignals(); }

void HeadlessLoopTest::TearDown() {
  // Nothing may stay pending for the next test.
  sigset_t pending;
  sigpending(&pending);
  for (int signal_number : {SIGUSR1, SIGHUP, SIGTERM, SIGINT}) {
    // sigwait would wait for a signal that is not pending, so only pending ones are taken, each
    // through a set of its own.
    if (sigismember(&pending, signal_number)) {
      sigset_t one;
      sigemptyset(&one);
      sigaddset(&one, signal_number);
      int taken = 0;
      sigwait(&one, &taken);
    }
  }
}

}  // namespace platform::looptest
