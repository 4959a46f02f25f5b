/*
 * Checks the Windows rules for splitting a path and for finding the file a write replaces. The
 * first test needs no disk and covers drives, shares and both separators. The second makes real
 * links and is skipped where the account may not create them.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/files/file_path.h"
#include "tests/support/process.h"

namespace platform {
namespace {

// A separator at index 2 after a colon is the drive's root and stays: "C:\ServUDaemon.ini" gives
// "C:\". Without a separator the colon divides, so "C:ServUDaemon.ini" gives "C:", the current
// folder of that drive.
TEST(FilePath, FolderAndNameAsWritten) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
  };
  const Case cases[] = {
      {"C:\\Serv-U\\ServUDaemon.ini", "C:\\Serv-U", "ServUDaemon.ini"},
      {"C:\\ServUDaemon.ini", "C:\\", "ServUDaemon.ini"},
      {"C:/srv/ftp/ServUDaemon.ini", "C:/srv/ftp", "ServUDaemon.ini"},
      {"D:\\real\\users/member", "D:\\real\\users", "member"},
      {"\\\\files\\site\\users\\member", "\\\\files\\site\\users", "member"},
      {"\\ServUDaemon.ini", "\\", "ServUDaemon.ini"},
      {"C:ServUDaemon.ini", "C:", "ServUDaemon.ini"},
      {"ServUDaemon.ini", ".", "ServUDaemon.ini"},
      {"C:\\Serv-U\\", "C:\\Serv-U", ""},
      {"", ".", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FolderOfPath(c.path), c.folder);
    EXPECT_EQ(NameOfPath(c.path), c.name);
  }
  EXPECT_STREQ(kPathSeparator, "\\");
}

// A write through a link replaces the file the link names, in that file's folder; a link that
// names nothing is replaced itself.
TEST(FilePath, WriteTargetFollowsALink) {
  testsupport::TempDir dir;
  const std::string real_folder = dir.path() + "\\real";
  const std::string file = real_folder + "\\ServUDaemon.ini";
  const std::string link = dir.path() + "\\ServUDaemon.ini";
  const std::string dangling = dir.path() + "\\gone.ini";
  std::filesystem::create_directory(testsupport::PathOf(real_folder));
  testsupport::WriteFile(file, "[Domain1]\r\n");
  std::error_code error;
  // The error_code form reports a refusal without throwing, so the test can skip; the second link
  // uses the throwing form, as links are known to work by then.
  std::filesystem::create_symlink(testsupport::PathOf(file), testsupport::PathOf(link), error);
  if (error) GTEST_SKIP() << "this account cannot make symbolic links: " << error.message();
  std::filesystem::create_symlink(testsupport::PathOf(real_folder + "\\nothing"),
                                  testsupport::PathOf(dangling));

  // Equality with real_folder also shows that the "\\?\" prefix of the system's final path was
  // taken off.
  EXPECT_EQ(FolderOfPath(WriteTarget(link)), real_folder);
  EXPECT_EQ(NameOfPath(WriteTarget(link)), "ServUDaemon.ini");
  EXPECT_EQ(WriteTarget(file), file);
  EXPECT_EQ(WriteTarget(dangling), dangling);
  // Nothing exists here, so the attributes cannot be read and the path returns unchanged.
  EXPECT_EQ(WriteTarget(real_folder + "\\absent.ini"), real_folder + "\\absent.ini");
}

}  // namespace
}  // namespace platform
