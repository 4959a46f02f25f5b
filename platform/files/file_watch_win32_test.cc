#include <gtest/gtest.h>

#include <string>

#include "platform/files/file_watch.h"
#include "tests/support/process.h"

namespace platform {
namespace {

// Windows watches nothing: every read confirms its file by its version, and the epochs that a
// watched file's changes would move stand still.
TEST(FileWatchTest, NothingIsWatchedSoEveryFileIsCheckedByItsStatus) {
  testsupport::TempDir dir;
  const std::string file = dir.path() + "\\watched.ini";
  testsupport::WriteFile(file, "[S]\r\nk=1\r\n");
  const ChangeEpochs before = CurrentChangeEpochs();
  EXPECT_FALSE(WatchFile(file.c_str()));
  testsupport::WriteFile(file, "[S]\r\nk=2\r\n");
  const ChangeEpochs after = CurrentChangeEpochs();
  EXPECT_NE(after.changes, 0u);
  EXPECT_EQ(after.changes, before.changes);
  EXPECT_EQ(after.rewrites, before.rewrites);
}

}  // namespace
}  // namespace platform
