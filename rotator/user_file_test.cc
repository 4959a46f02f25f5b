#include "rotator/user_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>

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
    // Ten digits and the four characters ";*;1" make fourteen.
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
  const platform::FileBelow file{dir.path(), "member", "the user file"};
  const std::string path = file.Path();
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
    EXPECT_EQ(UserFileHoldsPassword(file, "1234567890"), c.holds)
        << (c.content ? c.content : "no file");
  }
  // A file that cannot be read holds nothing.
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  EXPECT_FALSE(UserFileHoldsPassword(file, "1234567890"));
}

// What stands in the user file's place and is no regular file holds no password, and the look at
// it waits for nothing: a FIFO nobody writes to would hold an ordinary open for ever.
TEST(UserFileTest, NothingButARegularFileReachedWithoutALinkHoldsThePassword) {
  struct Case {
    const char* what;
    // Makes it in a site folder whose users/ folder is empty; false: this system cannot.
    std::function<bool(const std::string& site)> make;
  } cases[] = {
      {"FIFO",
       [](const std::string& site) { return testsupport::MakeFifo(site + "/users/member"); }},
      {"link to a file that holds it",
       [](const std::string& site) {
         testsupport::WriteFile(site + "/elsewhere", "1234567890;*;1\r\n");
         return testsupport::MakeSymbolicLink(site + "/elsewhere", site + "/users/member");
       }},
      {"users a link to a folder whose file holds it",
       [](const std::string& site) {
         std::filesystem::create_directory(testsupport::PathOf(site + "/real-users"));
         testsupport::WriteFile(site + "/real-users/member", "1234567890;*;1\r\n");
         std::filesystem::remove(testsupport::PathOf(site + "/users"));
         return testsupport::MakeSymbolicLink(site + "/real-users", site + "/users");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir site;
    std::filesystem::create_directory(testsupport::PathOf(site.path() + "/users"));
    if (!c.make(site.path())) {
      std::cout << "not shown here: " << c.what << "\n";
      continue;
    }
    EXPECT_FALSE(UserFileHoldsPassword({site.path(), "users/member", ""}, "1234567890"));
  }
}

}  // namespace
}  // namespace rotator
