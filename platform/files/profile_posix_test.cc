// The profile functions on what only POSIX gives a test: a file the process may not read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "base/error.h"
#include "platform/files/profile.h"
#include "tests/support/process.h"

namespace platform {
namespace {

// A settings file that exists but cannot be read is not an empty one: the reads give their
// defaults, and only ProfileReadError tells the two apart.
TEST(ProfileReadTest, AFileWeMayNotReadIsToldFromAMissingOne) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads any file";
  testsupport::TempDir dir;
  const std::string file = dir.path() + "/rotator.ini";
  testsupport::WriteFile(file, "[settings]\r\nCodePage=CP936\r\n");
  ASSERT_EQ(chmod(file.c_str(), 0), 0);
  const std::optional<base::Error> locked = ProfileReadError(file.c_str());
  ASSERT_TRUE(locked);
  EXPECT_EQ(locked->number(), EACCES);
  char value[16];
  EXPECT_EQ(
      GetPrivateProfileStringA("settings", "CodePage", "d", value, sizeof value, file.c_str()), 1u);
  EXPECT_EQ(std::string(value), "d");
}

}  // namespace
}  // namespace platform
