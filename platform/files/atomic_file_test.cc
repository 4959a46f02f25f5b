#include "platform/files/atomic_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/profile.h"
#include "tests/support/process.h"
#include "tests/support/test_env.h"

namespace platform {
namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// A reader that reads the file in a loop while writes and batches run sees only complete
// versions: the one before a write or the one after it.
TEST(AtomicFileTest, AReaderNeverSeesAHalfWrittenFile) {
  TempDir dir;
  const std::string file = dir.path() + "/ServUDaemon.ini";
  std::string fixture = "[Domain1]\r\n";
  for (int i = 1; i <= 3000; ++i) {
    fixture += "User" + std::to_string(i) + "=kavro" + std::to_string(1000000000 + i) + "|1|1\r\n";
  }
  WriteFile(file, fixture);

  std::atomic<bool> done{false};
  std::vector<std::string> seen;
  std::atomic<int> missing{0};
  std::thread reader([&] {
    while (!done) {
      std::string bytes;
      try {
        bytes = ReadFile(file);
      } catch (const std::exception&) {
        ++missing;
        continue;
      }
      if (seen.empty() || seen.back() != bytes) seen.push_back(bytes);
    }
  });

  std::set<std::string> versions = {fixture};
  for (int round = 0; round < 60; ++round) {
    const std::string value = "kavro" + std::to_string(2000000000 + round) + "|1|9";
    if (round % 2 == 0) {
      ASSERT_NE(
          WritePrivateProfileStringA("Domain1", ("User" + std::to_string(round * 37 + 1)).c_str(),
                                     value.c_str(), file.c_str()),
          0)
          << LastProfileWriteError().description();
    } else {
      const std::string account = "USER=kavro" + std::to_string(round) + "|1";
      std::vector<ProfileWrite> batch = {{"Domain1", "User3001", value},
                                         {account, "Password", "ab0123"},
                                         {account, "HomeDir", "/srv/ftp"},
                                         {account, "Expire", "9"}};
      ASSERT_NE(WritePrivateProfileBatchA(batch, file.c_str()), 0)
          << LastProfileWriteError().description();
    }
    versions.insert(ReadFile(file));
  }
  done = true;
  reader.join();

  // Wine's ReplaceFileW removes the old file before it renames the new one into its place: there
  // a reader may find no file for a moment, though never a part of one.
  if (!testsupport::UnderWine()) {
    EXPECT_EQ(missing, 0);
  }
  EXPECT_GT(seen.size(), 1u);
  for (const std::string& bytes : seen) {
    EXPECT_TRUE(versions.count(bytes))
        << "a version no write produced, " << bytes.size() << " bytes";
  }
}

}  // namespace
}  // namespace platform
