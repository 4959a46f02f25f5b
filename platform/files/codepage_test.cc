/*
 * Checks conversion between UTF-8 and a code page, whether the process's own, which CodePageScope
 * sets and puts back, or one named in the call, and that inexact or invalid text raises
 * base::Error.
 */
#include "platform/files/codepage.h"

#include <gtest/gtest.h>

#include <string>

#include "base/error.h"
#include "platform/files/codepage_scope.h"

namespace platform {
namespace {

TEST(CodePageTest, ConvertsBothWays) {
  CodePageScope gbk("CP936");
  // Each Chinese character becomes two bytes, 中 D6 D0 and 文 CE C4, while ASCII keeps its bytes.
  EXPECT_EQ(ToAnsi("中文 kavro"), "\xD6\xD0\xCE\xC4 kavro");
  EXPECT_EQ(FromAnsi("\xD6\xD0\xCE\xC4 kavro"), "中文 kavro");
  EXPECT_EQ(ToAnsi(""), "");
}

TEST(CodePageTest, ANamedCodePageLeavesTheProcessOneAlone) {
  // Differs from the page named below, so a conversion that used the process's page would give
  // other bytes.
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
  // True converts from UTF-8 to code_page, false the other way.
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
      // Every row's text starts with "secret", so a description that quotes its input fails here.
      EXPECT_EQ(e.description().find("secret"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace platform
