/*
 * Checks the value model through its public functions alone: text forms, conversions, comparisons,
 * arithmetic and raw access. Expected failures run through one helper that turns a thrown Error
 * into its number, so they can be compared like any other result. Tables of cases drive the checks
 * where one rule has many inputs. Several arithmetic results are checked for their kind as well as
 * their content, since the kind is part of the rule.
 */
#include "base/value.h"

#include <gtest/gtest.h>

#include "base/datetime.h"
#include "base/error.h"

namespace base {
namespace {

// 0 means that f returned without throwing; an exception of another type passes through to the
// test framework.
long ErrorNumber(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.number();
  }
  return 0;
}

TEST(NumberText, PlainDigitsAndFifteenSignificant) {
  // 0.1 + 0.2 differs from 0.3 only past the 15th digit, -0.0 must lose its sign, and
  // 999999999999999 and 1e15 stand on the two sides of the change to an exponent.
  const std::pair<double, const char*> cases[] = {
      {1098956100, "1098956100"},
      {51200, "51200"},
      {0.1 + 0.2, "0.3"},
      {2.5, "2.5"},
      {-3, "-3"},
      {-0.0, "0"},
      {1.0 / 3, "0.333333333333333"},
      {123456789012345.0, "123456789012345"},
      {999999999999999.0, "999999999999999"},
      {1e15, "1E+15"},
      {1.5e20, "1.5E+20"},
      {0.0001, "0.0001"},
      {0.00001234, "0.00001234"},
      {9000000000.0 * 0.99999994 + 1000000000.0, "9999999460"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(NumberText(v), text);
}

TEST(Value, JoinsIntoText) {
  // Empty and Null add nothing and 2.0 shows no fraction, so the pieces are 7, 70000, 2 and x.
  EXPECT_EQ(Join({Value(), Value::Null(), Value(int16_t{7}), Value(int32_t{70000}), Value(2.0),
                  Value("x")}),
            "770000"
            "2x");
  EXPECT_EQ(Value::DateTime(SerialFromParts({2026, 12, 21, 8, 0, 0})).ToText(),
            "2026-12-21 08:00:00");
  EXPECT_EQ(Value("张三").ToText(), "张三");
}

TEST(Value, NullFailsAsTextOrNumber) {
  EXPECT_EQ(ErrorNumber([] { Value::Null().AsText(); }), kInvalidUseOfNull);
  EXPECT_EQ(ErrorNumber([] { Value::Null().AsNumber(); }), kInvalidUseOfNull);
  EXPECT_EQ(ErrorNumber([] { Value::Null().AsDateTime(); }), kInvalidUseOfNull);
  EXPECT_EQ(Value().AsText(), "");
  EXPECT_EQ(Value().AsNumber(), 0);
}

TEST(Value, NumbersFromText) {
  EXPECT_EQ(Value(" 42 ").AsNumber(), 42);
  EXPECT_EQ(Value("-1.5e2").AsNumber(), -150);
  EXPECT_EQ(Value(".5").AsNumber(), 0.5);
  // "0x10" and "1.2.3" fail on what is left over, "1e" on its missing exponent digits, the others
  // for having no digit where the number should start.
  for (const char* bad : {"", "abc", "0x10", "inf", "nan", "1e", "1.2.3", "--1"}) {
    EXPECT_EQ(ErrorNumber([bad] { Value(bad).AsNumber(); }), kTypeMismatch) << bad;
  }
  const std::optional<double> serial = DateTimeFromText("2026-12-21 10:00:00");
  ASSERT_TRUE(serial);
  EXPECT_DOUBLE_EQ(Value("2026-12-21 10:00:00").AsDateTime(), *serial);
  EXPECT_EQ(ErrorNumber([] { Value("tomorrow").AsDateTime(); }), kTypeMismatch);
}

TEST(Value, ComparisonsWithNullAreFalse) {
  const Value null = Value::Null();
  // Null itself is among the others: two Nulls are neither equal nor unequal.
  const Value others[] = {Value(),    null,       Value(int16_t{1}),
                          Value(1.0), Value("a"), Value::DateTime(1)};
  for (const Value& other : others) {
    EXPECT_FALSE(Equal(null, other));
    EXPECT_FALSE(Equal(other, null));
    EXPECT_FALSE(NotEqual(null, other));
    EXPECT_FALSE(Less(null, other));
    EXPECT_FALSE(Less(other, null));
    EXPECT_FALSE(Greater(null, other));
    EXPECT_FALSE(Greater(other, null));
  }
}

TEST(Value, Comparisons) {
  struct Case {
    Value a;
    Value b;
    int order;  // -1 a < b, 0 equal, 1 a > b
  };
  const Case cases[] = {
      {Value(int16_t{1}), Value(1.0), 0},
      {Value(int32_t{2}), Value(int16_t{3}), -1},
      {Value(), Value(int16_t{0}), 0},  // empty as 0
      {Value(), Value(""), 0},          // empty as ""
      {Value(), Value("a"), -1},
      {Value("abc"), Value("abd"), -1},
      {Value("abc"), Value("abc"), 0},
      {Value("1"), Value(int16_t{1}), 0},  // numeric text against a number
      {Value("10"), Value(int16_t{9}), 1},
      {Value(int16_t{5}), Value("x"), -1},  // a number sorts before other text
      {Value::DateTime(46377.5), Value("2026-12-21 12:00:00"), 0},
      {Value::DateTime(46377.5), Value::DateTime(46377.25), 1},
      {Value::DateTime(46377), Value(46377.0), 0},
  };
  // The one expected order settles all four comparisons; the swapped Less also covers text
  // standing on the other side.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a.ToText() + " vs " + c.b.ToText());
    EXPECT_EQ(Equal(c.a, c.b), c.order == 0);
    EXPECT_EQ(NotEqual(c.a, c.b), c.order != 0);
    EXPECT_EQ(Less(c.a, c.b), c.order < 0);
    EXPECT_EQ(Greater(c.a, c.b), c.order > 0);
    EXPECT_EQ(Less(c.b, c.a), c.order > 0);
  }
}

TEST(Value, Arithmetic) {
  EXPECT_TRUE(Subtract(Value::Null(), Value(1.0)).IsNull());
  EXPECT_TRUE(Add(Value(int16_t{1}), Value::Null()).IsNull());
  EXPECT_TRUE(Multiply(Value::Null(), Value::Null()).IsNull());

  const Value small = Add(Value(int16_t{2}), Value(int16_t{3}));
  EXPECT_EQ(small.kind(), ValueKind::kInt16);
  EXPECT_EQ(small.int_value(), 5);
  const Value widened = Multiply(Value(int16_t{300}), Value(int16_t{300}));
  EXPECT_EQ(widened.kind(), ValueKind::kInt32);
  EXPECT_EQ(widened.int_value(), 90000);
  // 51200 * 51200 = 2621440000 passes 2147483647, the largest 32-bit number, so the result must be
  // a double that still prints as whole digits.
  const Value big = Multiply(Value(int32_t{51200}), Value(int32_t{51200}));
  EXPECT_EQ(big.kind(), ValueKind::kDouble);
  EXPECT_EQ(big.ToText(), "2621440000");

  EXPECT_EQ(Multiply(Value("50"), Value(int16_t{1024})).ToText(), "51200");
  EXPECT_EQ(Subtract(Value(10.0), Value("2.5")).ToText(), "7.5");
  EXPECT_EQ(Add(Value("ab"), Value("cd")).ToText(), "abcd");
  EXPECT_EQ(Add(Value(), Value("cd")).ToText(), "cd");
  // Empty counts as 0 beside a number; int_value would throw if the sum had become a double.
  EXPECT_EQ(Add(Value(), Value(int16_t{4})).int_value(), 4);
  EXPECT_EQ(ErrorNumber([] { Add(Value(int16_t{1}), Value("x")); }), kTypeMismatch);

  // 46377.5 is noon of the day and 0.25 is six hours, hence 18:00:00.
  const Value later = Add(Value::DateTime(46377.5), Value(0.25));
  EXPECT_EQ(later.kind(), ValueKind::kDateTime);
  EXPECT_EQ(later.ToText(), "2026-12-21 18:00:00");
  const Value days = Subtract(Value::DateTime(46377.5), Value::DateTime(46376.0));
  // double_value reads a date-time too, so only this line proves that the difference is no longer
  // a date.
  EXPECT_EQ(days.kind(), ValueKind::kDouble);
  EXPECT_DOUBLE_EQ(days.double_value(), 1.5);
}

TEST(Value, RawAccessChecksTheKind) {
  EXPECT_EQ(ErrorNumber([] { Value("x").int_value(); }), kTypeMismatch);
  EXPECT_EQ(ErrorNumber([] { Value(int16_t{1}).text_value(); }), kTypeMismatch);
  EXPECT_TRUE(Value(1.0).IsNumeric());
  // The kind decides, not the content: AsNumber would read this text as 1.
  EXPECT_FALSE(Value("1").IsNumeric());
  EXPECT_FALSE(Value::DateTime(1).IsNumeric());
}

}  // namespace
}  // namespace base
