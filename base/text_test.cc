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

TEST(Text, WholeNumberInTakesDigitsInRangeOnly) {
  struct Case {
    const char* text;
    std::optional<long long> value;
  };
  const Case cases[] = {
      {"30", 30},
      {"1", 1},
      {"3600", 3600},
      {"-5", std::nullopt},
      {"0", std::nullopt},
      {"3601", std::nullopt},
      {"", std::nullopt},
      {" 30", std::nullopt},
      {"30 ", std::nullopt},
      {"+30", std::nullopt},
      {"3.0", std::nullopt},
      {"1e3", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(WholeNumberIn(c.text, 1, 3600), c.value) << c.text;
  EXPECT_EQ(WholeNumberIn("-5", -10, 10), -5);
  EXPECT_EQ(DatabaseTimeoutSeconds("3600"), 3600);
  EXPECT_EQ(DatabaseTimeoutSeconds("3601"), std::nullopt);
}

}  // namespace
}  // namespace base
