#include "rotator/site_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/files/file_path.h"
#include "platform/program_folder.h"

namespace rotator {
namespace {

std::string Utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// On Windows a path from the root is on the working folder's drive, and the folder is written
// with the system's separator.
TEST(SiteFolder, AbsoluteWithoutTrailingSeparator) {
  const std::filesystem::path here = std::filesystem::current_path();
  const std::string root = Utf8(here.root_path());
  const std::string sep = platform::kPathSeparator;
  const struct {
    std::string option;
    std::string folder;
  } cases[] = {
      {"/etc/kavro", root + "etc" + sep + "kavro"},
      {"/etc/kavro/", root + "etc" + sep + "kavro"},
      {"/etc//kavro/./", root + "etc" + sep + "kavro"},
      {"/", root},
      {"site", Utf8(here) + sep + "site"},
      {"./site/../other/", Utf8(here) + sep + "other"},
      {"\xE6\xB5\x81\xE5\xAA\x92\xE4\xBD\x93",  // 流媒体
       Utf8(here) + sep + "\xE6\xB5\x81\xE5\xAA\x92\xE4\xBD\x93"},
  };
  for (const auto& c : cases) EXPECT_EQ(SiteFolder(c.option), c.folder) << c.option;
}

TEST(SiteFolder, TheProgramsOwnFolderByDefault) {
  EXPECT_EQ(SiteFolder(""), platform::ProgramFolder());
}

}  // namespace
}  // namespace rotator
