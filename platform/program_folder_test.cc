#include "platform/program_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace platform {
namespace {

TEST(ProgramFolderTest, IsTheFolderOfTheRunningExecutable) {
  const std::string folder = ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), '/');
  EXPECT_EQ(std::filesystem::path(folder),
            std::filesystem::canonical("/proc/self/exe").parent_path());
  // Found from the executable, not from the working folder.
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_EQ(ProgramFolder(), folder);
}

}  // namespace
}  // namespace platform
