/*
 * Checks on files in temporary folders what a replacement leaves behind: content, permission bits,
 * links and folder entries, both after success and after failure. The last test runs a reading
 * thread against a writing one and looks up everything read in the set of versions the writer
 * recorded. The profile functions are called as well, since they replace their file the same way.
 */
#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/profile.h"
#include "tests/support/process.h"

namespace platform {
namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

mode_t ModeOf(const std::string& path) {
  // stat follows a link, so this is the target's mode; the mask drops the file type and keeps the
  // permission, set-id and sticky bits.
  struct stat status;
  EXPECT_EQ(stat(path.c_str(), &status), 0);
  return status.st_mode & 07777;
}

// The iterator skips "." and ".." but lists other dot names, so a temporary file left behind,
// whose name starts with a dot, would show up. The order is unspecified.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

TEST(AtomicFileTest, ReplacesAndKeepsPermissions) {
  TempDir dir;
  const std::string file = dir.path() + "/a.ini";
  WriteFile(file, "old");
  // The temporary file is opened with 0644, so under the common umask 022 a mode that was not
  // carried over would show.
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  EXPECT_EQ(ReplaceFileDurably(file, "new content"), 0);
  EXPECT_EQ(ReadFile(file), "new content");
  EXPECT_EQ(ModeOf(file), 0640u);
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"a.ini"});

  // The profile functions write through it, so they keep permissions too.
  ASSERT_EQ(chmod(file.c_str(), 0604), 0);
  ASSERT_NE(WritePrivateProfileStringA("S", "k", "v", file.c_str()), 0);
  EXPECT_EQ(ModeOf(file), 0604u);
}

TEST(AtomicFileTest, ANewFileIsMadeAsAnyNewFile) {
  TempDir dir;
  const std::string file = dir.path() + "/new.ini";
  // The umask belongs to the whole process, so it is put back right after the call. 0644 less 027
  // gives 0640.
  const mode_t mask = umask(027);
  EXPECT_EQ(ReplaceFileDurably(file, "x"), 0);
  umask(mask);
  EXPECT_EQ(ModeOf(file), 0640u);
}

TEST(AtomicFileTest, ALinkedFileIsReplacedThroughTheLink) {
  TempDir dir;
  const std::string target = dir.path() + "/target.ini";
  const std::string link = dir.path() + "/link.ini";
  WriteFile(target, "old");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(ReplaceFileDurably(link, "new"), 0);
  EXPECT_EQ(ReadFile(target), "new");
  // lstat describes the link itself; stat would follow it and report the target.
  struct stat status;
  ASSERT_EQ(lstat(link.c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
}

TEST(AtomicFileTest, AFailureLeavesTheOldFileAndNoLitter) {
  TempDir dir;
  // ENOENT for the target only means a new file, so the call goes on and fails when it opens the
  // temporary file in the missing folder.
  EXPECT_EQ(ReplaceFileDurably(dir.path() + "/missing/a.ini", "x"), ENOENT);
  const std::string file = dir.path() + "/a.ini";
  WriteFile(file, "old");
  if (geteuid() != 0) {  // the superuser may write anything
    // A folder we may not write to: the temporary file cannot be made.
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    EXPECT_EQ(ReplaceFileDurably(file, "new"), EACCES);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    EXPECT_EQ(ReadFile(file), "old");
    // A file we may not write, in a folder we may.
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    // The rename needs write permission on the folder only and would succeed here; the access
    // check on the file itself gives the EACCES.
    EXPECT_EQ(ReplaceFileDurably(file, "new"), EACCES);
    EXPECT_EQ(ReadFile(file), "old");
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  }
  // A folder in the way of the rename.
  const std::string folder = dir.path() + "/sub";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  WriteFile(folder + "/inside", "x");
  // The folder passes the checks made beforehand, so the temporary file is written in full and it
  // is the rename that fails. The entries compared below show that it was then removed.
  EXPECT_NE(ReplaceFileDurably(folder, "new"), 0);
  EXPECT_EQ(ReadFile(file), "old");
  std::vector<std::string> entries = FolderEntries(dir.path());
  EXPECT_EQ(std::set<std::string>(entries.begin(), entries.end()),
            (std::set<std::string>{"a.ini", "sub"}));
}

// A reader that reads the file in a loop while writes and batches run sees only complete
// versions: the one before a write or the one after it.
TEST(AtomicFileTest, AReaderNeverSeesAHalfWrittenFile) {
  TempDir dir;
  const std::string file = dir.path() + "/ServUDaemon.ini";
  std::string fixture = "[Domain1]\r\n";
  for (int i = 1; i <= 3000; ++i) {
    // Comes to nearly 89,000 bytes, which gives the reader a chance to catch a write halfway if
    // one were made in place.
    fixture += "User" + std::to_string(i) + "=kavro" + std::to_string(1000000000 + i) + "|1|1\r\n";
  }
  WriteFile(file, fixture);

  std::atomic<bool> done{false};
  // Needs no lock: only the reader touches it until the join, and the checks read it after.
  std::vector<std::string> seen;
  std::atomic<int> missing{0};
  std::thread reader([&] {
    while (!done) {
      std::string bytes;
      try {
        bytes = ReadFile(file);
      } catch (const std::exception&) {
        // A failed read counts as a moment without a file, which a rename over the old name must
        // not produce.
        ++missing;
        continue;
      }
      // Stores a version only when it differs from the one before, so a fast reader does not pile
      // up copies.
      if (seen.empty() || seen.back() != bytes) seen.push_back(bytes);
    }
  });

  // Holds the fixture from the start, as the reader may finish a read before the first write.
  std::set<std::string> versions = {fixture};
  for (int round = 0; round < 60; ++round) {
    const std::string value = "kavro" + std::to_string(2000000000 + round) + "|1|9";
    if (round % 2 == 0) {
      // Even rounds reach User2147 at most (58 * 37 + 1), so each of them replaces a key the
      // fixture has.
      ASSERT_NE(
          WritePrivateProfileStringA("Domain1", ("User" + std::to_string(round * 37 + 1)).c_str(),
                                     value.c_str(), file.c_str()),
          0);
    } else {
      const std::string account = "USER=kavro" + std::to_string(round) + "|1";
      std::vector<ProfileWrite> batch = {{"Domain1", "User3001", value},
                                         {account, "Password", "ab0123"},
                                         {account, "HomeDir", "/srv/ftp"},
                                         {account, "Expire", "9"}};
      // Four writes must appear as one step: a state between them is not in versions and would
      // fail the check at the end.
      ASSERT_NE(WritePrivateProfileBatchA(batch, file.c_str()), 0);
    }
    // This thread is the only writer, so what it reads back is exactly the version just made.
    versions.insert(ReadFile(file));
  }
  done = true;
  reader.join();

  EXPECT_EQ(missing, 0);
  // With a single version seen, the reader would not have run alongside the writes and the test
  // would prove nothing.
  EXPECT_GT(seen.size(), 1u);
  for (const std::string& bytes : seen) {
    EXPECT_TRUE(versions.count(bytes))
        << "a version no write produced, " << bytes.size() << " bytes";
  }
}

}  // namespace
}  // namespace platform
