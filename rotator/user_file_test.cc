#include "rotator/user_file.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"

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

}  // namespace
}  // namespace rotator
