#include "rotator/user_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files/codepage.h"
#include "tests/support/process.h"

namespace rotator {
namespace {

TEST(UserFileTest, TwoCrLfLinesWithTheFixedFourthField) {
  struct Case {
    base::Value number;
    base::Value lepath;
    std::string bytes;
  } cases[] = {
      {1234567890.0, "/real/content",
       "1234567890;*;1\r\n/real/content;1;0;01/01/1970:08:00:00;0\r\n"},
      {1000000000.0, base::Value::Null(), "1000000000;*;1\r\n;1;0;01/01/1970:08:00:00;0\r\n"},
      {9999999999.0, "", "9999999999;*;1\r\n;1;0;01/01/1970:08:00:00;0\r\n"},
  };
  for (const Case& c : cases) {
    const std::string bytes = UserFileBytes(c.number, c.lepath);
    EXPECT_EQ(bytes, c.bytes);
    EXPECT_EQ(bytes.find("\r\n"), 14u);  // the first line is always fourteen characters
  }
}

TEST(UserFileTest, LepathIsWrittenInTheCodePage) {
  platform::SetAnsiCodePage("CP936");
  EXPECT_EQ(UserFileBytes(1234567890.0, "电影"),
            "1234567890;*;1\r\n\xB5\xE7\xD3\xB0;1;0;01/01/1970:08:00:00;0\r\n");
  platform::SetAnsiCodePage("UTF-8");
}

TEST(UserFileTest, HoldsThePasswordWhenTheFirstFieldIsExactlyIt) {
  testsupport::TempDir dir;
  const std::string path = dir.path() + "/member";
  struct Case {
    const char* content;  // nullptr: no file
    bool holds;
  } cases[] = {
      {"1234567890;*;1\r\n/x;1;0;01/01/1970:08:00:00;0\r\n", true},
      {"1234567890\r\nanything", true},
      {"1234567890\n", true},
      {"1234567890", true},
      {"12345678901;*;1\r\n", false},  // a longer password
      {"123456789;*;1\r\n", false},
      {"123456789", false},
      {"0234567890;*;1\r\n", false},
      {"\r\n1234567890;*;1\r\n", false},  // only the first line counts
      {"", false},
      {nullptr, false},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(path);
    if (c.content) testsupport::WriteFile(path, c.content);
    EXPECT_EQ(UserFileHoldsPassword(path, "1234567890"), c.holds)
        << (c.content ? c.content : "no file");
  }
  // A file that cannot be read holds nothing.
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  EXPECT_FALSE(UserFileHoldsPassword(path, "1234567890"));
}

}  // namespace
}  // namespace rotator
