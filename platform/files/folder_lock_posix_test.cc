#include "platform/files/folder_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/files/profile.h"
#include "tests/support/process.h"

namespace platform {
namespace {

using testsupport::TempDir;

// What another process finds when it tries the folder's lock without waiting: 0 when it got it.
int TryLockFromAnotherProcess(const std::string& folder) {
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    _exit(flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno == EWOULDBLOCK ? 1 : 2);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FolderLock, HeldAgainstOtherProcessesAndReenteredByItsThread) {
  TempDir dir;
  const std::string file = dir.path() + "/ServUDaemon.ini";
  {
    const FolderLock outer(file);
    ASSERT_FALSE(outer.failure()) << outer.failure()->description();
    {
      const FolderLock inner(file);  // the writes inside a slot search take it again
      EXPECT_FALSE(inner.failure());
    }
    EXPECT_EQ(TryLockFromAnotherProcess(dir.path()), 1) << "let go with the inner lock";
  }
  EXPECT_EQ(TryLockFromAnotherProcess(dir.path()), 0);
}

TEST(FolderLock, AMissingFolderIsAnErrorAndHoldsNothing) {
  TempDir dir;
  const std::string file = dir.path() + "/missing/ServUDaemon.ini";
  const FolderLock lock(file);
  ASSERT_TRUE(lock.failure());
  EXPECT_EQ(lock.failure()->number(), ENOENT);
  EXPECT_EQ(lock.failure()->description(),
            "cannot lock the folder of " + file + ": No such file or directory");
}

// A write through a symbolic link replaces the file the link names, so its lock is that of the
// target's folder, which writers that name the target directly take too.
TEST(FolderLock, ALinkIsLockedInItsTargetsFolder) {
  TempDir dir;
  const std::string real = dir.path() + "/real";
  const std::string linked = dir.path() + "/linked";
  ASSERT_EQ(mkdir(real.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(linked.c_str(), 0755), 0);
  const std::string file = real + "/ServUDaemon.ini";
  ASSERT_EQ(symlink(file.c_str(), (linked + "/ServUDaemon.ini").c_str()), 0);
  testsupport::WriteFile(file, "[Domain1]\r\n");
  const FolderLock lock(linked + "/ServUDaemon.ini");
  ASSERT_FALSE(lock.failure());
  EXPECT_EQ(TryLockFromAnotherProcess(real), 1);
  EXPECT_EQ(TryLockFromAnotherProcess(linked), 0);
}

// Two processes that each add their own keys to one file: without the lock each replacement
// could be built on a copy the other had just replaced, and entries were lost.
TEST(FolderLock, TwoProcessesWritingOneFileLoseNothing) {
  TempDir dir;
  const std::string file = dir.path() + "/ServUDaemon.ini";
  constexpr int kKeysEach = 150;
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    if (children[c] == 0) {
      int failures = 0;
      for (int k = 0; k < kKeysEach; ++k) {
        const std::string key = "P" + std::to_string(c) + "K" + std::to_string(k);
        if (WritePrivateProfileStringA("Domain1", key.c_str(), "1", file.c_str()) == 0) ++failures;
      }
      _exit(failures == 0 ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  int missing = 0;
  for (int c = 0; c < 2; ++c) {
    for (int k = 0; k < kKeysEach; ++k) {
      const std::string key = "P" + std::to_string(c) + "K" + std::to_string(k);
      char value[8];
      GetPrivateProfileStringA("Domain1", key.c_str(), "", value, sizeof value, file.c_str());
      if (std::string(value) != "1") ++missing;
    }
  }
  EXPECT_EQ(missing, 0);
}

}  // namespace
}  // namespace platform
