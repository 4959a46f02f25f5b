#include "base/text.h"

#include <gtest/gtest.h>

#include <map>

namespace base {
namespace {

TEST(Text, TrimTakesOnlyTheBlanksItIsGiven) {
  EXPECT_EQ(Trim(" \t a b \t "), "a b");
  EXPECT_EQ(Trim(" \t "), "");
  EXPECT_EQ(Trim("x\r\n"), "x\r\n");
  EXPECT_EQ(Trim(" x\r\n", " \t\r\n"), "x");
}

TEST(Text, OnlyAsciiLettersFold) {
  EXPECT_EQ(AsciiLower("Driver={SQL Server}"), "driver={sql server}");
  // GBK and UTF-8 bytes stand as they are, even where a locale would fold them.
  EXPECT_EQ(AsciiLower("\xC4\xD6\xC3"), "\xC4\xD6\xC3");
  EXPECT_TRUE(EqualNoCase("PWD", "pwd"));
  EXPECT_FALSE(EqualNoCase("pwd", "pwd "));
  EXPECT_FALSE(EqualNoCase("\xC4", "\xE4"));
  EXPECT_TRUE(StartsWithNoCase("PostgreSQL 15", "postgresql"));
  EXPECT_FALSE(StartsWithNoCase("Postgre", "postgresql"));
}

TEST(Text, CompareNoCaseOrdersLikeFoldedBytes) {
  EXPECT_EQ(CompareNoCase("abc", "ABC"), 0);
  EXPECT_LT(CompareNoCase("ab", "abc"), 0);
  EXPECT_GT(CompareNoCase("b", "A"), 0);
  EXPECT_GT(CompareNoCase("\xE4", "z"), 0);  // bytes above 0x7F order after ASCII
  std::map<std::string, int, NoCaseLess> names{{"movie_conn", 1}};
  EXPECT_EQ(names.count("MOVIE_CONN"), 1u);
}

}  // namespace
}  // namespace base
