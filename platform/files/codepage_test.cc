#include "platform/files/codepage.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cstdlib>
#include <string>

#include "base/error.h"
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

TEST(CodePageTest, ConvertsBothWays) {
  CodePageScope gbk("CP936");
  EXPECT_EQ(ToAnsi("中文 kavro"), "\xD6\xD0\xCE\xC4 kavro");
  EXPECT_EQ(FromAnsi("\xD6\xD0\xCE\xC4 kavro"), "中文 kavro");
  EXPECT_EQ(ToAnsi(""), "");
}

TEST(CodePageTest, ANamedCodePageLeavesTheProcessOneAlone) {
  CodePageScope utf8("UTF-8");
  EXPECT_EQ(ToCodePage("中文", "CP936"), "\xD6\xD0\xCE\xC4");
  EXPECT_EQ(FromCodePage("\xD6\xD0\xCE\xC4", "CP936"), "中文");
  EXPECT_EQ(AnsiCodePage(), "UTF-8");
  EXPECT_THROW(FromCodePage("\xFF\xFE", "CP936"), base::Error);
  EXPECT_THROW(FromCodePage("\xFF\xFE", "UTF-8"), base::Error);  // UTF-8 is checked too
  EXPECT_THROW(CheckCodePage("UTF-8//TRANSLIT"), base::Error);
}

struct Refusal {
  const char* code_page;
  std::string text;
  bool to_ansi;
};

TEST(CodePageTest, WhatCannotBeConvertedIsATypeMismatch) {
  const Refusal refusals[] = {
      {"CP1252", "secret \xCE\xA9", true},         // Greek omega: not in CP1252
      {"CP936", "secret \xF0\x9F\x98\x80", true},  // an emoji: not in GBK
      {"CP936", "secret \xFF", true},              // not UTF-8 at all
      {"CP936", "secret \xD6", false},             // a lead byte with nothing after it
      {"UTF-8", "secret \xC3", false},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.text);
    CodePageScope scope(r.code_page);
    try {
      if (r.to_ansi) {
        ToAnsi(r.text);
      } else {
        FromAnsi(r.text);
      }
      ADD_FAILURE() << "converted";
    } catch (const base::Error& e) {
      EXPECT_EQ(e.number(), base::kTypeMismatch);
      EXPECT_EQ(e.description().find("secret"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace platform
