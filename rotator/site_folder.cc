// The site folder is only named here; whether it exists and can be entered is found out when the
// program enters it, which reports the failure like any other at its start.
#include "rotator/site_folder.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "base/error.h"
#include "platform/program_folder.h"

namespace rotator {

std::string SiteFolder(const std::string& site_option) {
  if (site_option.empty()) return platform::ProgramFolder();
  // The option is UTF-8 text: a narrow path would be read in the ANSI code page on Windows.
  const std::filesystem::path named(std::u8string(site_option.begin(), site_option.end()));
  std::error_code failed;
  const std::filesystem::path absolute = std::filesystem::absolute(named, failed);
  if (failed) throw base::SystemError("cannot find the site folder " + site_option, failed.value());
  std::filesystem::path folder = absolute.lexically_normal();
  // A trailing separator leaves an empty last part; the root keeps its separator.
  if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
  const std::u8string text = folder.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace rotator
