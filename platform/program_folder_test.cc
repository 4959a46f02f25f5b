/*
 * Checks ProgramFolder against the executable path that the test support reports, and EnterFolder
 * by its effect on the working folder. Both tests move the working folder of the whole process and
 * do not put it back.
 */
#include "platform/program_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/error.h"
#include "tests/support/process.h"

namespace platform {
namespace {

TEST(ProgramFolderTest, IsTheFolderOfTheRunningExecutable) {
  const std::string folder = ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), '/');
  EXPECT_NE(folder.back(), '\\');
  EXPECT_EQ(testsupport::PathOf(folder),
            testsupport::PathOf(testsupport::ThisProgram()).parent_path());
  // Found from the executable, not from the working folder.
  std::filesystem::current_path(testsupport::PathOf(folder).root_path());
  EXPECT_EQ(ProgramFolder(), folder);
}

TEST(ProgramFolderTest, EnteringAFolderMakesItTheWorkingFolder) {
  const std::string folder = ProgramFolder();
  EnterFolder(folder);
  EXPECT_EQ(std::filesystem::current_path(), testsupport::PathOf(folder));
  try {
    EnterFolder(folder + "/no-such-folder");
    ADD_FAILURE() << "entered";
  } catch (const base::Error& e) {
    // Position 0 means the description opens with this text; the reason after it comes from the
    // system, so it is not compared.
    EXPECT_EQ(e.description().find("cannot enter " + folder), 0u) << e.description();
  }
  // The failed call must leave the process where the first one put it.
  EXPECT_EQ(std::filesystem::current_path(), testsupport::PathOf(folder));
}

}  // namespace
}  // namespace platform
