#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "platform/files/folder_lock.h"
#include "platform/files/folder_lock_win32.h"
#include "platform/files/profile.h"
#include "tests/support/folder_lock_holder.h"
#include "tests/support/process.h"

namespace platform {
namespace {

using testsupport::TempDir;

constexpr std::chrono::seconds kChildTime{120};

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// What another process finds when it tries the folder's lock without waiting: 0 when it got it,
// 1 when another holds it (the child below).
int TryLockFromAnotherProcess(const std::string& folder) {
  const auto child =
      testsupport::StartTestInChild("*.DISABLED_TryTheLock", {{"KAVRO_LOCK_FOLDER", folder}});
  return child->Wait(kChildTime);
}

TEST(FolderLockChild, DISABLED_TryTheLock) {
  std::wstring name;
  DWORD error = 0;
  if (!FolderLockName(Environment("KAVRO_LOCK_FOLDER"), &name, &error)) ExitProcess(2);
  HANDLE mutex = nullptr;
  for (const wchar_t* space : {L"Global\\", L"Local\\"}) {
    if (mutex == nullptr) mutex = OpenMutexW(SYNCHRONIZE, FALSE, (space + name).c_str());
  }
  if (mutex == nullptr) ExitProcess(0);  // never made, or let go by everyone
  const DWORD waited = WaitForSingleObject(mutex, 0);
  ExitProcess(waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED ? 0 : 1);
}

TEST(FolderLock, HeldAgainstOtherProcessesAndReenteredByItsThread) {
  TempDir dir;
  const std::string file = dir.path() + "\\ServUDaemon.ini";
  {
    const FolderLock outer(file);
    ASSERT_FALSE(outer.failure()) << outer.failure()->description();
    {
      const FolderLock inner(file);  // the writes inside a slot search take it again
      EXPECT_FALSE(inner.failure());
    }
    EXPECT_EQ(TryLockFromAnotherProcess(dir.path()), 1) << "let go with the inner lock";
    // Another path to the same folder is the same lock.
    EXPECT_EQ(TryLockFromAnotherProcess(dir.path() + "\\."), 1);
  }
  EXPECT_EQ(TryLockFromAnotherProcess(dir.path()), 0);
}

TEST(FolderLock, AMissingFolderIsAnErrorAndHoldsNothing) {
  TempDir dir;
  const std::string file = dir.path() + "\\missing\\ServUDaemon.ini";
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
  const std::string real = dir.path() + "\\real";
  const std::string linked = dir.path() + "\\linked";
  std::filesystem::create_directory(testsupport::PathOf(real));
  std::filesystem::create_directory(testsupport::PathOf(linked));
  const std::string file = real + "\\ServUDaemon.ini";
  testsupport::WriteFile(file, "[Domain1]\r\n");
  std::error_code error;
  std::filesystem::create_symlink(testsupport::PathOf(file),
                                  testsupport::PathOf(linked + "\\ServUDaemon.ini"), error);
  if (error) GTEST_SKIP() << "this account cannot make symbolic links: " << error.message();
  const FolderLock lock(linked + "\\ServUDaemon.ini");
  ASSERT_FALSE(lock.failure());
  EXPECT_EQ(TryLockFromAnotherProcess(real), 1);
  EXPECT_EQ(TryLockFromAnotherProcess(linked), 0);
}

// A lock someone keeps is a failure once the patience has passed; the holder's own thread still
// enters it at once, and once let go it is granted at once.
TEST(FolderLock, ALockNotGrantedWithinThePatienceIsAFailure) {
  TempDir dir;
  const FileBelow file{dir.path(), "ServUDaemon.ini", ""};
  constexpr std::chrono::milliseconds kPatience{300};
  {
    const testsupport::LockHeldElsewhere held(file.Path());
    const auto start = std::chrono::steady_clock::now();
    const FolderLock lock(file, kPatience);
    ASSERT_TRUE(lock.failure());
    EXPECT_GE(std::chrono::steady_clock::now() - start, kPatience);
    EXPECT_EQ(lock.failure()->number(), ETIMEDOUT);
    EXPECT_EQ(lock.failure()->description(), "cannot lock the folder of " + file.Path() +
                                                 ": the lock was not granted within 300 ms");
  }
  const FolderLock mine(file, kPatience);
  ASSERT_FALSE(mine.failure());
  const FolderLock again(file, kPatience);
  EXPECT_FALSE(again.failure());
}

constexpr int kKeysEach = 150;

TEST(FolderLockChild, DISABLED_AddKeys) {
  const std::string file = Environment("KAVRO_LOCK_FILE");
  const std::string writer = Environment("KAVRO_WRITER");
  int failures = 0;
  for (int k = 0; k < kKeysEach; ++k) {
    const std::string key = "P" + writer + "K" + std::to_string(k);
    if (WritePrivateProfileStringA("Domain1", key.c_str(), "1", file.c_str()) == 0) ++failures;
  }
  ExitProcess(failures == 0 ? 0 : 1);
}

// Two processes that each add their own keys to one file: without the lock each replacement
// could be built on a copy the other had just replaced, and entries were lost.
TEST(FolderLock, TwoProcessesWritingOneFileLoseNothing) {
  TempDir dir;
  const std::string file = dir.path() + "\\ServUDaemon.ini";
  std::unique_ptr<testsupport::Child> writers[2];
  for (int c = 0; c < 2; ++c) {
    writers[c] = testsupport::StartTestInChild(
        "*.DISABLED_AddKeys", {{"KAVRO_LOCK_FILE", file}, {"KAVRO_WRITER", std::to_string(c)}});
  }
  for (auto& writer : writers) EXPECT_EQ(writer->Wait(kChildTime), 0) << writer->Stdout();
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
