// The site folder is only named here; whether it exists and can be entered is found out when the
// program enters it, which reports the failure like any other at its start.
#include "rotator/site_folder.h"

#include <filesystem>
#include <system_error>

#include "base/error.h"
#include "platform/program_folder.h"

namespace rotator {

std::string SiteFolder(const std::string& site_option) {
  if (site_option.empty()) return platform::ProgramFolder();
  std::error_code failed;
  const std::filesystem::path absolute = std::filesystem::absolute(site_option, failed);
  if (failed) throw base::SystemError("cannot find the site folder " + site_option, failed.value());
  std::string folder = absolute.lexically_normal().string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace rotator
