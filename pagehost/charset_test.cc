/*
 * Checks the conversions between UTF-8 and the host's code page: that both directions agree on the
 * same characters, that text which cannot be converted is refused, and that an unknown code page
 * name is reported as a setting error.
 */
#include "pagehost/charset.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace pagehost {
namespace {

TEST(CodePage, ConvertsBothWays) {
  const std::string utf8 = "\xE5\xBC\xA0\xE4\xB8\x89";  // 张三
  const std::string gbk = "\xD5\xC5\xC8\xFD";
  EXPECT_EQ(ToCodePage(utf8, "CP936"), gbk);
  EXPECT_EQ(FromCodePage(gbk, "CP936"), utf8);
  EXPECT_EQ(ToCodePage(utf8, "UTF-8"), utf8);
  // The name is given in lower case here, so its spelling must not matter.
  EXPECT_EQ(FromCodePage("abc", "utf-8"), "abc");
}

TEST(CodePage, RefusesWhatItCannotHold) {
  // The character has no place in Latin-1, and the call must throw rather than put a substitute in
  // its place.
  EXPECT_THROW(ToCodePage("\xE5\xBC\xA0", "ISO-8859-1"), base::Error);
  EXPECT_THROW(FromCodePage("\xD5", "CP936"), base::Error);  // a lead byte alone
}

// The error number is checked and not just the type, because failed conversions throw base::Error
// too.
TEST(CodePage, UnknownNameIsASettingError) {
  try {
    CheckCodePage("NO-SUCH-CODEPAGE");
    FAIL();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), base::kInvalidSetting);
  }
  EXPECT_NO_THROW(CheckCodePage("CP936"));
  EXPECT_NO_THROW(CheckCodePage("UTF-8"));
}

}  // namespace
}  // namespace pagehost
