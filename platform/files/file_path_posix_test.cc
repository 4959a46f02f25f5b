/*
 * Checks how paths are split on POSIX and which file a write to a path would replace. The
 * splitting test works on strings alone, so its paths need not exist. The link test builds real
 * folders and symbolic links in a temporary folder, because WriteTarget asks the disk.
 */
#include "platform/files/file_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/process.h"

namespace platform {
namespace {

using testsupport::TempDir;

// In "/srv/ftp/" the last slash is at index 8, so the folder is the first 8 characters and the
// name is empty.
TEST(FilePath, FolderAndNameAsWritten) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
  };
  const Case cases[] = {
      {"/srv/ftp/ServUDaemon.ini", "/srv/ftp", "ServUDaemon.ini"},
      {"/ServUDaemon.ini", "/", "ServUDaemon.ini"},
      {"ServUDaemon.ini", ".", "ServUDaemon.ini"},
      {"users/member", "users", "member"},
      {"/srv/ftp/", "/srv/ftp", ""},
      {"", ".", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FolderOfPath(c.path), c.folder);
    EXPECT_EQ(NameOfPath(c.path), c.name);
  }
}

// A write through a link replaces the file the link names, in that file's folder; a link that
// names nothing is replaced itself.
TEST(FilePath, WriteTargetFollowsALink) {
  TempDir dir;
  const std::string real_folder = dir.path() + "/real";
  const std::string linked_folder = dir.path() + "/linked";
  ASSERT_EQ(mkdir(real_folder.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(linked_folder.c_str(), 0755), 0);
  const std::string file = real_folder + "/ServUDaemon.ini";
  testsupport::WriteFile(file, "[Domain1]\r\n");
  const std::string link = linked_folder + "/ServUDaemon.ini";
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  const std::string dangling = linked_folder + "/gone.ini";
  ASSERT_EQ(symlink((real_folder + "/nothing").c_str(), dangling.c_str()), 0);
  // The temporary folder may itself lie behind a link, so the expected path comes from realpath
  // rather than from the text of file.
  char* real = realpath(file.c_str(), nullptr);
  ASSERT_NE(real, nullptr);
  const std::string resolved = real;
  free(real);

  EXPECT_EQ(WriteTarget(link), resolved);
  EXPECT_EQ(FolderOfPath(WriteTarget(link)), FolderOfPath(resolved));
  // A path that is no link comes back as written, with links in its folders left unresolved.
  EXPECT_EQ(WriteTarget(file), file);
  EXPECT_EQ(WriteTarget(dangling), dangling);
  EXPECT_EQ(WriteTarget(real_folder + "/absent.ini"), real_folder + "/absent.ini");
}

}  // namespace
}  // namespace platform
