// The folder lock's stop, the same on every system: once the program stops waiting, a wait under
// way ends at once and so does every wait after it, while a free lock is still taken. (A stop
// during the wait for another process's flock is shown end to end: tests/rotator.)
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "platform/files/folder_lock.h"
#include "platform/files/folder_lock_fault.h"
#include "tests/support/folder_lock_holder.h"
#include "tests/support/process.h"

namespace platform {
namespace {

using testsupport::TempDir;

std::atomic<bool> g_waiting{false};

// Exits 0 when every wait ended as it should.
TEST(FolderLockChild, DISABLED_StopEveryWait) {
  TempDir dir;
  const std::string free_folder = dir.path() + "/free";
  std::filesystem::create_directory(testsupport::PathOf(free_folder));
  const FileBelow file{dir.path(), "ServUDaemon.ini", ""};
  const testsupport::LockHeldElsewhere held(file.Path());
  SetFolderLockWaitHook([] { g_waiting = true; });
  std::atomic<long> number{0};
  std::thread waiter([&] {
    const FolderLock lock(file, kWaitWithoutEnd);
    number = lock.failure() ? lock.failure()->number() : 0;
  });
  while (!g_waiting) std::this_thread::yield();
  const auto stop = std::chrono::steady_clock::now();
  StopWaitingForFolderLocks();
  waiter.join();
  const bool prompt = std::chrono::steady_clock::now() - stop < std::chrono::seconds(1);
  const FolderLock later(file, std::chrono::seconds(30));
  const bool later_stopped = later.failure() && later.failure()->number() == ECANCELED &&
                             later.failure()->description().find(
                                 "the program stopped waiting for the lock") != std::string::npos;
  const FolderLock free(FileBelow{free_folder, "ServUDaemon.ini", ""}, kWaitWithoutEnd);
  std::_Exit(number == ECANCELED && prompt && later_stopped && !free.failure() ? 0 : 1);
}

// In a child process: the stop cannot be undone.
TEST(FolderLock, AStopEndsEveryWaitAtOnce) {
  const auto child = testsupport::StartTestInChild("*.DISABLED_StopEveryWait");
  EXPECT_EQ(child->Wait(std::chrono::seconds(120)), 0) << child->Stdout() << child->Stderr();
}

}  // namespace
}  // namespace platform
