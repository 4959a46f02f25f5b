#include "rotator/site_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/program_folder.h"

namespace rotator {
namespace {

TEST(SiteFolder, AbsoluteWithoutTrailingSeparator) {
  const std::string here = std::filesystem::current_path().string();
  const struct {
    std::string option;
    std::string folder;
  } cases[] = {
      {"/etc/kavro", "/etc/kavro"},     {"/etc/kavro/", "/etc/kavro"},
      {"/etc//kavro/./", "/etc/kavro"}, {"/", "/"},
      {"site", here + "/site"},         {"./site/../other/", here + "/other"},
  };
  for (const auto& c : cases) EXPECT_EQ(SiteFolder(c.option), c.folder) << c.option;
}

TEST(SiteFolder, TheProgramsOwnFolderByDefault) {
  EXPECT_EQ(SiteFolder(""), platform::ProgramFolder());
}

}  // namespace
}  // namespace rotator
