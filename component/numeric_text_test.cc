/*
 * Pins down which texts count as numbers and which kind of value they become when bound.
 */
#include "component/numeric_text.h"

#include <gtest/gtest.h>

namespace component {
namespace {

TEST(IsDecimalNumberTest, AcceptsPlainDecimalsOnly) {
  // Many refused rows are forms that looser numeric checks accept: an exponent, a hex prefix, a
  // thousands separator, a currency sign. A line feed is refused too, since only spaces and tabs
  // are trimmed.
  struct Case {
    const char* text;
    bool passes;
  } cases[] = {
      {"0", true},      {"42", true},   {"-7", true},     {"+7", true},
      {"3.25", true},   {" 12 ", true}, {"\t12\t", true}, {"007", true},
      {"", false},      {" ", false},   {"-", false},     {"1.", false},
      {".5", false},    {"1e3", false}, {"&H10", false},  {"1,000", false},
      {"12abc", false}, {"1 2", false}, {"- 1", false},   {"1';alert(1);//", false},
      {"１２", false},  {"1\n", false}, {"0x1F", false},  {"$5", false},
  };
  for (const Case& c : cases) {
    // The brackets make blanks in a failing text visible.
    EXPECT_EQ(IsDecimalNumber(c.text), c.passes) << "[" << c.text << "]";
  }
}

TEST(DecimalValueTest, WholeNumbersBindAsIntegers) {
  EXPECT_EQ(DecimalValue(" 12 ").kind(), base::ValueKind::kInt32);
  EXPECT_EQ(DecimalValue("12").int_value(), 12);
  EXPECT_EQ(DecimalValue("-3").int_value(), -3);
  EXPECT_EQ(DecimalValue("2.5").kind(), base::ValueKind::kDouble);
  EXPECT_DOUBLE_EQ(DecimalValue("2.5").double_value(), 2.5);
  // Whole, but above the 32-bit maximum of 2147483647, so it stays a double.
  EXPECT_EQ(DecimalValue("99999999999").kind(), base::ValueKind::kDouble);
}

}  // namespace
}  // namespace component
