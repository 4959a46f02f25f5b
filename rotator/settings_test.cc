#include "rotator/settings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include "base/error.h"
#include "platform/files/codepage.h"
#include "platform/files/file_path.h"
#include "tests/support/process.h"

namespace rotator {
namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

// Two lowercase letters and 32 hexadecimal digits; the run 0123456789 in it is the piece the
// refusal test searches messages for.
constexpr char kHash[] = "ab0123456789ABCDEF0123456789ABCDEF";

TEST(SettingsTest, PathIsBesideTheProgram) {
  EXPECT_EQ(SettingsPath("/opt/kavro"),
            std::string("/opt/kavro") + platform::kPathSeparator + "rotator.ini");
}

struct HashCase {
  const char* what;
  std::optional<std::string> file;  // nullopt: no rotator.ini
  std::optional<std::string> hash;  // nullopt: refused
  const char* reason = "";          // part of the description when refused
};

// Positions in the reasons count from 1: in the lowercase case two letters and ten digits fit, so
// the first misfit is character 13. Length is tested first, so the short value is refused for its
// 33 characters and not for its prefix. The far too long value has 402 characters but is read into
// 256 bytes, so its reason leaves the count out.
const HashCase kHashCases[] = {
    {"valid", std::string("[settings]\r\nFtpPasswordHash=") + kHash + "\r\n", kHash},
    {"names in any case, blanks and quotes as any profile value",
     std::string("[Settings]\nftppasswordhash = \"") + kHash + "\"  \n", kHash},
    {"no file", std::nullopt, std::nullopt, "is missing"},
    {"no section", std::string("[other]\nFtpPasswordHash=") + kHash + "\n", std::nullopt,
     "is missing"},
    {"empty", "[settings]\nFtpPasswordHash=\n", std::nullopt, "is missing"},
    {"one short", std::string("[settings]\nFtpPasswordHash=") + std::string(kHash).substr(1) + "\n",
     std::nullopt, "33 characters"},
    {"one long", std::string("[settings]\nFtpPasswordHash=") + kHash + "0\n", std::nullopt,
     "35 characters"},
    {"far too long", "[settings]\nFtpPasswordHash=ab" + std::string(400, 'A') + "\n", std::nullopt,
     "characters where 34"},
    {"uppercase prefix", "[settings]\nFtpPasswordHash=Ab0123456789ABCDEF0123456789ABCDEF\n",
     std::nullopt, "character 1 is not a lowercase letter"},
    {"digit in the prefix", "[settings]\nFtpPasswordHash=a00123456789ABCDEF0123456789ABCDEF\n",
     std::nullopt, "character 2 is not a lowercase letter"},
    {"lowercase hexadecimal", "[settings]\nFtpPasswordHash=ab0123456789abcdef0123456789ABCDEF\n",
     std::nullopt, "character 13 is not an uppercase hexadecimal digit"},
    {"not hexadecimal", "[settings]\nFtpPasswordHash=ab0123456789ABCDEF0123456789ABCDEG\n",
     std::nullopt, "character 34 is not an uppercase hexadecimal digit"},
};

TEST(SettingsTest, FtpPasswordHashIsValidated) {
  TempDir dir;
  const std::string ini = SettingsPath(dir.path());
  for (const HashCase& c : kHashCases) {
    SCOPED_TRACE(c.what);
    // The cases share one path; without this the "no file" case would read the file of the case
    // before it.
    std::remove(ini.c_str());
    if (c.file) WriteFile(ini, *c.file);
    if (c.hash) {
      EXPECT_EQ(ReadFtpPasswordHash(ini), *c.hash);
      continue;
    }
    try {
      ReadFtpPasswordHash(ini);
      ADD_FAILURE() << "accepted";
    } catch (const base::Error& e) {
      const std::string text = e.description();
      EXPECT_EQ(e.number(), base::kInvalidSetting);
      EXPECT_NE(text.find("FtpPasswordHash"), std::string::npos) << text;
      EXPECT_NE(text.find(ini), std::string::npos) << text;
      EXPECT_NE(text.find(c.reason), std::string::npos) << text;
      // Never the value, nor a telling piece of it.
      EXPECT_EQ(text.find("0123456789"), std::string::npos) << text;
      EXPECT_EQ(text.find("AAAAAAAA"), std::string::npos) << text;
    }
  }
}

TEST(SettingsTest, CodePageDefaultsToTheLocale) {
  TempDir dir;
  const std::string ini = SettingsPath(dir.path());
  EXPECT_EQ(ReadCodePageSetting(ini), platform::DefaultCodePage());
  WriteFile(ini, "[settings]\r\nCodePage=\r\n");
  EXPECT_EQ(ReadCodePageSetting(ini), platform::DefaultCodePage());
  WriteFile(ini, "[settings]\r\nCodePage = CP936 \r\n");
  EXPECT_EQ(ReadCodePageSetting(ini), "CP936");
}

TEST(SettingsTest, AFileThatCannotBeReadFailsNamingIt) {
  // A folder where the file should be: unreadable for root as well.
  TempDir dir;
  const std::string ini = SettingsPath(dir.path());
  // Without the folder the path would be a missing file, which reads as no settings and not as an
  // error.
  ASSERT_TRUE(std::filesystem::create_directory(ini));
  // The plus turns each lambda into a plain function pointer; the two closures have different
  // types and could not share one list otherwise.
  for (auto read : {+[](const std::string& path) { ReadCodePageSetting(path); },
                    +[](const std::string& path) { ReadFtpPasswordHash(path); }}) {
    try {
      read(ini);
      ADD_FAILURE() << "read as a file without settings";
    } catch (const base::Error& e) {
      EXPECT_EQ(e.number(), EISDIR);
      EXPECT_NE(e.description().find("cannot read the settings file " + ini), std::string::npos)
          << e.description();
    }
  }
}

// DatabaseTimeout and FolderLockTimeout take the same whole seconds.
TEST(SettingsTest, TimeoutsAreWholeSecondsInRange) {
  TempDir dir;
  const std::string ini = SettingsPath(dir.path());
  const struct {
    const char* name;
    std::optional<std::chrono::seconds> (*read)(const std::string&);
  } settings[] = {{"DatabaseTimeout", ReadDatabaseTimeout},
                  {"FolderLockTimeout", ReadFolderLockTimeout}};
  const struct {
    const char* value;
    std::optional<int> seconds;  // nullopt: refused
  } cases[] = {
      {"", std::nullopt},
      {"30", 30},
      {" 5 ", 5},
      {"1", 1},
      {"3600", 3600},
      {"0", std::nullopt},
      {"3601", std::nullopt},
      {"-5", std::nullopt},
      {"2.5", std::nullopt},
      {"30s", std::nullopt},
      {"thirty", std::nullopt},
  };
  for (const auto& setting : settings) {
    std::filesystem::remove(ini);
    EXPECT_FALSE(setting.read(ini).has_value()) << setting.name;  // no file
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(setting.name) + "=" + c.value);
      WriteFile(ini, std::string("[settings]\r\n") + setting.name + "=" + c.value + "\r\n");
      if (*c.value == '\0') {
        EXPECT_FALSE(setting.read(ini).has_value());
      } else if (c.seconds) {
        EXPECT_EQ(setting.read(ini), std::chrono::seconds(*c.seconds));
      } else {
        try {
          setting.read(ini);
          ADD_FAILURE() << "accepted";
        } catch (const base::Error& e) {
          EXPECT_EQ(e.number(), base::kInvalidSetting);
          EXPECT_NE(e.description().find(setting.name), std::string::npos) << e.description();
        }
      }
    }
  }
}

}  // namespace
}  // namespace rotator
