// rotator.ini, read with the profile functions.
#include "rotator/settings.h"

#include "base/error.h"
#include "base/text.h"
#include "platform/files/codepage.h"
#include "platform/files/file_path.h"
#include "platform/files/profile.h"

namespace rotator {
namespace {

constexpr char kSection[] = "settings";
constexpr size_t kHashLength = 34;

// The setting's bytes as they stand in the file. Every setting is ASCII, so they are read before
// the code page is chosen and need no conversion. Longer than any valid value, so that a long
// one shows as too long rather than cut to a valid length.
// A file that cannot be read must not pass for one without settings: the code page would
// silently become the default, and files would be written in it.
std::string ReadRaw(const std::string& ini_path, const char* key) {
  if (const std::optional<base::Error> failure = platform::ProfileReadError(ini_path.c_str())) {
    throw base::SystemError("cannot read the settings file " + ini_path,
                            static_cast<int>(failure->number()));
  }
  char buffer[256];
  unsigned long n = platform::GetPrivateProfileStringA(kSection, key, "", buffer, sizeof buffer,
                                                       ini_path.c_str());
  return std::string(buffer, n);
}

bool IsLowerLetter(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpperHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// What is wrong with a password hash, or empty when nothing is. Never quotes the value.
std::string HashProblem(const std::string& hash) {
  if (hash.size() != kHashLength) {
    return "it has " + std::to_string(hash.size()) + " characters where 34 are required";
  }
  for (size_t i = 0; i < kHashLength; ++i) {
    const bool fits = i < 2 ? IsLowerLetter(hash[i]) : IsUpperHexDigit(hash[i]);
    if (!fits) {
      return "its character " + std::to_string(i + 1) + " is not " +
             (i < 2 ? "a lowercase letter" : "an uppercase hexadecimal digit");
    }
  }
  return {};
}

// A timeout setting: whole seconds in the range every timeout of the program takes.
std::optional<std::chrono::seconds> ReadSeconds(const std::string& ini_path, const char* key) {
  const std::string text = ReadRaw(ini_path, key);
  if (text.empty()) return std::nullopt;
  const std::optional<int> seconds = base::DatabaseTimeoutSeconds(text);
  if (!seconds) {
    throw base::Error(base::kInvalidSetting,
                      std::string("setting ") + key + " in [settings] of " + ini_path +
                          " is malformed: it must be a whole number of seconds from " +
                          std::to_string(base::kShortestDatabaseTimeout) + " to " +
                          std::to_string(base::kLongestDatabaseTimeout));
  }
  return std::chrono::seconds(*seconds);
}

}  // namespace

std::string SettingsPath(const std::string& program_folder) {
  return program_folder + platform::kPathSeparator + "rotator.ini";
}

std::string ReadCodePageSetting(const std::string& ini_path) {
  std::string name = ReadRaw(ini_path, "CodePage");
  return name.empty() ? platform::DefaultCodePage() : name;
}

platform::Priority ReadLogLevel(const std::string& ini_path) {
  struct Level {
    const char* name;
    platform::Priority lowest_written;
  };
  static constexpr Level kLevels[] = {
      {"info", platform::Priority::kInfo},
      {"warning", platform::Priority::kWarning},
  };
  const std::string name = ReadRaw(ini_path, "LogLevel");
  if (name.empty()) return platform::Priority::kInfo;
  for (const Level& level : kLevels) {
    if (base::EqualNoCase(name, level.name)) return level.lowest_written;
  }
  throw base::Error(base::kInvalidSetting, "setting LogLevel in [settings] of " + ini_path +
                                               " is neither info nor warning");
}

std::string ReadFtpPasswordHash(const std::string& ini_path) {
  const std::string where = "setting FtpPasswordHash in [settings] of " + ini_path;
  std::string hash = ReadRaw(ini_path, "FtpPasswordHash");
  if (hash.empty()) throw base::Error(base::kInvalidSetting, where + " is missing");
  std::string problem = HashProblem(hash);
  if (!problem.empty()) {
    throw base::Error(base::kInvalidSetting,
                      where + " is malformed: " + problem +
                          " (two lowercase letters followed by 32 uppercase hexadecimal digits)");
  }
  return hash;
}

std::optional<std::chrono::seconds> ReadDatabaseTimeout(const std::string& ini_path) {
  return ReadSeconds(ini_path, "DatabaseTimeout");
}

std::optional<std::chrono::seconds> ReadFolderLockTimeout(const std::string& ini_path) {
  return ReadSeconds(ini_path, "FolderLockTimeout");
}

}  // namespace rotator
