// The code page's names as Windows numbers them, and the system's default.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "base/error.h"
#include "platform/files/codepage.h"
#include "platform/files/codepage_scope.h"

namespace platform {
namespace {

TEST(CodePageTest, DefaultIsTheSystemsAnsiCodePage) {
  const UINT system = GetACP();
  EXPECT_EQ(DefaultCodePage(), system == CP_UTF8 ? "UTF-8" : "CP" + std::to_string(system));
}

// Besides names Windows has no number for or that would let characters drop, the wide code pages
// and those whose characters hold ASCII bytes where a reader would take them for text (the
// stateful 7-bit ones).
TEST(CodePageTest, NamesWindowsCannotUseAreInvalidSettings) {
  const char* bad[] = {"NO-SUCH-CODE-PAGE",
                       "",
                       "CP",
                       "CP936X",
                       "UTF-8//TRANSLIT",
                       "CP1252//IGNORE",
                       "CP99999",
                       "CP1200",    // UTF-16
                       "CP12000",   // UTF-32
                       "CP65000",   // UTF-7
                       "CP50220",   // ISO-2022-JP
                       "CP50225"};  // ISO-2022-KR
  // A copy: the name must still be there to compare after the failed selections.
  const std::string before = AnsiCodePage();  // NOLINT(performance-unnecessary-copy-initialization)
  for (const char* name : bad) {
    SCOPED_TRACE(name);
    try {
      SetAnsiCodePage(name);
      ADD_FAILURE() << "accepted";
    } catch (const base::Error& e) {
      EXPECT_EQ(e.number(), base::kInvalidSetting);
      EXPECT_NE(e.description().find(std::string("\"") + name + "\""), std::string::npos);
    }
    EXPECT_EQ(AnsiCodePage(), before);
  }
  // Double-byte code pages whose second bytes may be ASCII stay usable: their lead bytes say
  // where a character starts. Names are taken without regard to case.
  for (const char* good : {"CP936", "cp936", "WINDOWS-1252", "CP932", "CP950", "CP949", "CP1252",
                           "UTF-8", "CP65001"}) {
    CodePageScope scope(good);
    EXPECT_EQ(AnsiCodePage(), good);
  }
}

TEST(CodePageTest, LeadBytesOfDoubleByteCodePages) {
  {
    CodePageScope gbk("CP936");
    EXPECT_TRUE(IsLeadByte(0x81));
    EXPECT_TRUE(IsLeadByte(0xB0));
    EXPECT_TRUE(IsLeadByte(0xFE));
    EXPECT_FALSE(IsLeadByte(0x41));
    EXPECT_FALSE(IsLeadByte(0x5D));
    EXPECT_FALSE(IsLeadByte(0xFF));
  }
  for (const char* single : {"CP1252", "UTF-8", "CP28591"}) {
    CodePageScope scope(single);
    for (int b = 0; b < 256; ++b) EXPECT_FALSE(IsLeadByte(static_cast<unsigned char>(b))) << b;
  }
}

// 65001 is UTF-8 by its number too: text is checked and cut as UTF-8.
TEST(CodePageTest, CodePage65001IsUtf8) {
  CodePageScope utf8("CP65001");
  EXPECT_EQ(ToAnsi("\xE4\xB8\xAD"), "\xE4\xB8\xAD");
  EXPECT_THROW(FromAnsi("\xE4\xB8"), base::Error);
}

}  // namespace
}  // namespace platform
