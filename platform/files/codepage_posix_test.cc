// The code page's names as iconv knows them, and the locale's default.
#include <gtest/gtest.h>
#include <locale.h>

#include <cstdlib>
#include <string>

#include "base/error.h"
#include "platform/files/codepage.h"
#include "platform/files/codepage_scope.h"

namespace platform {
namespace {

// Runs `body` with LC_ALL set to `locale`, then restores the environment.
template <typename Body>
void WithLocaleEnvironment(const char* locale, Body body) {
  const char* old = std::getenv("LC_ALL");
  std::string saved = old ? old : "";
  setenv("LC_ALL", locale, 1);
  body();
  if (old) {
    setenv("LC_ALL", saved.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
}

TEST(CodePageTest, DefaultIsTheLocaleCharacterSetAndUtf8ForPlainAscii) {
  const std::string global_before = setlocale(LC_CTYPE, nullptr);
  WithLocaleEnvironment("C", [] { EXPECT_EQ(DefaultCodePage(), "UTF-8"); });
  WithLocaleEnvironment("POSIX", [] { EXPECT_EQ(DefaultCodePage(), "UTF-8"); });
  WithLocaleEnvironment("C.UTF-8", [] { EXPECT_EQ(DefaultCodePage(), "UTF-8"); });
  // The program's own locale is left as it was.
  EXPECT_EQ(setlocale(LC_CTYPE, nullptr), global_before);
}

// Besides names iconv does not know or would let drop characters, and wide encodings, the
// encodings whose characters hold ASCII bytes where a reader would take them for text: the
// stateful 7-bit ones, and one that writes characters it lacks as DEL.
TEST(CodePageTest, NamesIconvCannotUseAreInvalidSettings) {
  const char* bad[] = {"NO-SUCH-CODE-PAGE",
                       "",
                       "UTF-8//TRANSLIT",
                       "CP1252//IGNORE",
                       "UTF-16",
                       "UCS-4",
                       "UTF-7",
                       "ISO-2022-JP",
                       "ISO-2022-JP-2",
                       "ISO-2022-CN",
                       "ISO-2022-CN-EXT",
                       "ISO-2022-KR",
                       "IBM-943"};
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
  // where a character starts.
  for (const char* good : {"CP936", "GB18030", "SHIFT_JIS", "BIG5", "EUC-JP", "CP949", "CP1252"}) {
    CodePageScope scope(good);
    EXPECT_EQ(AnsiCodePage(), good);
  }
}

TEST(CodePageTest, LeadBytesOfDoubleByteCodePages) {
  {
    CodePageScope gbk("CP936");
    EXPECT_EQ(AnsiCodePage(), "CP936");
    EXPECT_TRUE(IsLeadByte(0x81));
    EXPECT_TRUE(IsLeadByte(0xB0));
    EXPECT_TRUE(IsLeadByte(0xFE));
    EXPECT_FALSE(IsLeadByte(0x41));
    EXPECT_FALSE(IsLeadByte(0x5D));
    EXPECT_FALSE(IsLeadByte(0xFF));
  }
  for (const char* single : {"CP1252", "UTF-8", "ISO-8859-1"}) {
    CodePageScope scope(single);
    for (int b = 0; b < 256; ++b) EXPECT_FALSE(IsLeadByte(static_cast<unsigned char>(b))) << b;
  }
}

}  // namespace
}  // namespace platform
