/*
 * Sorts a value by its kind, then converts, compares or combines it. Comparisons go through
 * Compare, which returns nothing for Null so that each public comparison can answer false.
 * Arithmetic settles Null, joining and whole numbers before it falls back to doubles. Both read
 * text with the strict parser that AsNumber uses, so the same text counts as a number in each
 * place. Failures found here leave as Error, thrown by two helpers that never return.
 */
#include "base/value.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

#include "base/datetime.h"
#include "base/error.h"

namespace base {

namespace {

[[noreturn]] void ThrowNull() { throw Error(kInvalidUseOfNull, "Invalid use of Null"); }
[[noreturn]] void ThrowMismatch() { throw Error(kTypeMismatch, "Type mismatch"); }

// A decimal number with optional sign, fraction and exponent, surrounded by optional blanks.
// Nothing else counts as numeric text: no hexadecimal, no "inf" or "nan".
std::optional<double> ParseNumber(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return std::nullopt;
  const size_t end = text.find_last_not_of(" \t") + 1;
  const std::string s = text.substr(begin, end - begin);
  size_t i = 0;
  if (s[i] == '+' || s[i] == '-') ++i;
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  // Digits on both sides of the point count together, so ".5" and "5." pass, while "+" and "." end
  // here.
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exponent_digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exponent_digits;
    if (exponent_digits == 0) return std::nullopt;
  }
  // Anything left over refuses the whole text: "0x10" stops at the x and "1.2.3" at the second
  // point.
  if (i != s.size()) return std::nullopt;
  const double v = std::strtod(s.c_str(), nullptr);
  // A well-formed number can still be too large for a double: "1e999" reads as infinity and is
  // refused.
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// How a value takes part in a comparison or a sum.
enum class Role { kNull, kNumber, kDate, kText };

Role RoleOf(const Value& v) {
  switch (v.kind()) {
    case ValueKind::kNull:
      return Role::kNull;
    case ValueKind::kDateTime:
      return Role::kDate;
    case ValueKind::kText:
      return Role::kText;
    default:
      return Role::kNumber;  // empty counts as 0 against a number
  }
}

double NumberOf(const Value& v) { return v.IsEmpty() ? 0 : v.AsNumber(); }

// -1, 0, 1; nullopt when either side is Null.
std::optional<int> Compare(const Value& a, const Value& b) {
  Role ra = RoleOf(a);
  Role rb = RoleOf(b);
  if (ra == Role::kNull || rb == Role::kNull) return std::nullopt;
  auto order = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
  // Empty against text is the empty text.
  if (a.IsEmpty() && rb == Role::kText) return order(std::string(), b.text_value());
  if (b.IsEmpty() && ra == Role::kText) return order(a.text_value(), std::string());
  if (ra == Role::kText && rb == Role::kText) return order(a.text_value(), b.text_value());
  if (ra != Role::kText && rb != Role::kText) return order(NumberOf(a), NumberOf(b));
  // A number or date against text: the text's number (or date) when it has one; otherwise the
  // number sorts before the text.
  const bool text_left = ra == Role::kText;
  const Value& text = text_left ? a : b;
  const Value& other = text_left ? b : a;
  std::optional<double> t = ParseNumber(text.text_value());
  // The plain number is tried first, so the text "46377.5" against a date is taken as a serial;
  // only text that is no number is read as a date, and only against a date.
  if (!t && RoleOf(other) == Role::kDate) t = DateTimeFromText(text.text_value());
  if (!t) return text_left ? 1 : -1;
  // r orders the text against the other side, so it is turned round when the text is b: for 5
  // against "10", r is 1 and the answer -1.
  const int r = order(*t, NumberOf(other));
  return text_left ? r : -r;
}

// Whole-number results stay whole while they fit, as the value model widens 16 to 32 bits and
// then to a double instead of overflowing.
Value WholeResult(long long v, bool both16) {
  // both16 is false as soon as one operand has 32 bits, and the result then stays kInt32 even when
  // small. With two 16-bit operands, 300 * 300 = 90000 passes 32767 and becomes kInt32.
  if (both16 && v >= std::numeric_limits<int16_t>::min() &&
      v <= std::numeric_limits<int16_t>::max()) {
    return Value(static_cast<int16_t>(v));
  }
  if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) {
    return Value(static_cast<int32_t>(v));
  }
  return Value(static_cast<double>(v));
}

bool IsWhole(const Value& v) {
  return v.kind() == ValueKind::kInt16 || v.kind() == ValueKind::kInt32 || v.IsEmpty();
}
bool Is16(const Value& v) { return v.kind() == ValueKind::kInt16 || v.IsEmpty(); }

// The number of an operand of arithmetic: text must be numeric.
double Operand(const Value& v) {
  if (v.kind() == ValueKind::kText) {
    std::optional<double> n = ParseNumber(v.text_value());
    if (!n) ThrowMismatch();
    return *n;
  }
  return NumberOf(v);
}

enum class Op { kAdd, kSubtract, kMultiply };

Value Arithmetic(const Value& a, const Value& b, Op op) {
  if (a.IsNull() || b.IsNull()) return Value::Null();
  // Addition joins only when each side is text or empty and at least one is text: "1" + "2" gives
  // "12", while "1" + 2 goes on to the sum and gives 3.
  if (op == Op::kAdd && (a.kind() == ValueKind::kText || a.IsEmpty()) &&
      (b.kind() == ValueKind::kText || b.IsEmpty()) && !(a.IsEmpty() && b.IsEmpty())) {
    return Value(a.ToText() + b.ToText());  // text + text joins; empty joins as ""
  }
  if (a.IsEmpty() && b.IsEmpty()) return Value(int16_t{0});
  if (IsWhole(a) && IsWhole(b)) {
    // Computed in 64 bits, where even the product of two 32-bit numbers, at most 2^62 in size,
    // cannot overflow before WholeResult picks the kind.
    const long long x = a.IsEmpty() ? 0 : a.int_value();
    const long long y = b.IsEmpty() ? 0 : b.int_value();
    const long long r = op == Op::kAdd ? x + y : op == Op::kSubtract ? x - y : x * y;
    return WholeResult(r, Is16(a) && Is16(b));
  }
  // Text that gets this far must be a number and is computed as a double even when whole: "50" *
  // 1024 is the double 51200. Null has already returned, so NumberOf cannot throw for it.
  const double x = Operand(a);
  const double y = Operand(b);
  const bool date_a = a.kind() == ValueKind::kDateTime;
  const bool date_b = b.kind() == ValueKind::kDateTime;
  switch (op) {
    case Op::kAdd:
      return date_a || date_b ? Value::DateTime(x + y) : Value(x + y);
    case Op::kSubtract:
      // date - date is a number of days; date - number is a date.
      return date_a && !date_b ? Value::DateTime(x - y) : Value(x - y);
    case Op::kMultiply:
      return Value(x * y);
  }
  return Value(x * y);
}

}  // namespace

std::optional<double> NumberFromText(const std::string& text) { return ParseNumber(text); }

Value Value::Null() {
  Value v;
  v.data_ = NullTag{};
  return v;
}

Value Value::DateTime(double serial) {
  Value v;
  v.data_ = DateTag{serial};
  return v;
}

ValueKind Value::kind() const {
  // The numbers are the positions of the alternatives in data_ (value.h), so a new alternative or
  // a change of their order must be matched here.
  switch (data_.index()) {
    case 0:
      return ValueKind::kEmpty;
    case 1:
      return ValueKind::kNull;
    case 2:
      return ValueKind::kInt16;
    case 3:
      return ValueKind::kInt32;
    case 4:
      return ValueKind::kDouble;
    case 5:
      return ValueKind::kDateTime;
    default:
      return ValueKind::kText;
  }
}

bool Value::IsNumeric() const {
  const ValueKind k = kind();
  return k == ValueKind::kInt16 || k == ValueKind::kInt32 || k == ValueKind::kDouble;
}

std::string Value::ToText() const {
  switch (kind()) {
    case ValueKind::kEmpty:
    case ValueKind::kNull:
      return std::string();
    case ValueKind::kInt16:
    case ValueKind::kInt32:
      return std::to_string(int_value());
    case ValueKind::kDouble:
      return NumberText(std::get<double>(data_));
    case ValueKind::kDateTime:
      return ShortDateTimeText(std::get<DateTag>(data_).serial);
    case ValueKind::kText:
      return std::get<std::string>(data_);
  }
  return std::string();
}

std::string Value::AsText() const {
  if (IsNull()) ThrowNull();
  return ToText();
}

double Value::AsNumber() const {
  switch (kind()) {
    case ValueKind::kEmpty:
      return 0;
    case ValueKind::kNull:
      ThrowNull();
    case ValueKind::kInt16:
    case ValueKind::kInt32:
      return int_value();
    case ValueKind::kDouble:
    case ValueKind::kDateTime:
      return double_value();
    case ValueKind::kText: {
      std::optional<double> n = ParseNumber(text_value());
      if (!n) ThrowMismatch();
      return *n;
    }
  }
  ThrowMismatch();
}

double Value::AsDateTime() const {
  if (kind() == ValueKind::kText) {
    // Text is settled here and never reaches AsNumber, so numeric text counts only if
    // DateTimeFromText reads it.
    if (const std::optional<double> serial = DateTimeFromText(text_value())) return *serial;
    ThrowMismatch();
  }
  return AsNumber();
}

int32_t Value::int_value() const {
  if (const auto* v16 = std::get_if<int16_t>(&data_)) return *v16;
  if (const auto* v32 = std::get_if<int32_t>(&data_)) return *v32;
  ThrowMismatch();
}

double Value::double_value() const {
  if (const auto* d = std::get_if<double>(&data_)) return *d;
  if (const auto* t = std::get_if<DateTag>(&data_)) return t->serial;
  ThrowMismatch();
}

// The reference points into this Value and holds only until the Value is changed or destroyed.
const std::string& Value::text_value() const {
  if (const auto* s = std::get_if<std::string>(&data_)) return *s;
  ThrowMismatch();
}

bool Equal(const Value& a, const Value& b) {
  std::optional<int> c = Compare(a, b);
  return c && *c == 0;
}

bool NotEqual(const Value& a, const Value& b) {
  std::optional<int> c = Compare(a, b);
  // Not the opposite of Equal: with a Null on either side c is empty and both answer false.
  return c && *c != 0;
}

bool Less(const Value& a, const Value& b) {
  std::optional<int> c = Compare(a, b);
  return c && *c < 0;
}

bool Greater(const Value& a, const Value& b) {
  std::optional<int> c = Compare(a, b);
  return c && *c > 0;
}

Value Add(const Value& a, const Value& b) { return Arithmetic(a, b, Op::kAdd); }
Value Subtract(const Value& a, const Value& b) { return Arithmetic(a, b, Op::kSubtract); }
Value Multiply(const Value& a, const Value& b) { return Arithmetic(a, b, Op::kMultiply); }

std::string Join(std::initializer_list<Value> parts) {
  std::string text;
  for (const Value& part : parts) text += part.ToText();
  return text;
}

std::string NumberText(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
  if (v == 0) return "0";  // also -0
  char buffer[64];
  if (std::fabs(v) >= 1e15 || std::fabs(v) < 1e-15) {
    // One digit before the point and 14 after make 15 significant digits: 1.5e20 prints as
    // "1.50000000000000E+20" and is cut to "1.5E+20".
    std::snprintf(buffer, sizeof buffer, "%.14E", v);
    // Mantissa without trailing zeros, exponent as "E+15".
    const std::string s = buffer;
    const size_t e = s.find('E');
    std::string mantissa = s.substr(0, e);
    std::string exponent = s.substr(e + 1);
    while (mantissa.back() == '0') mantissa.pop_back();
    if (mantissa.back() == '.') mantissa.pop_back();
    const char sign = exponent[0];
    size_t digits = exponent.find_first_not_of("+-0");
    return mantissa + "E" + sign + exponent.substr(digits == std::string::npos ? 1 : digits);
  }
  // Round to 15 significant digits first, then write the rounded value without an exponent.
  std::snprintf(buffer, sizeof buffer, "%.14e", v);
  // Rounding first removes binary noise: 0.1 + 0.2 becomes 0.3. The exponent is then taken from
  // the rounded value, so a carry into a new digit is counted.
  const double rounded = std::strtod(buffer, nullptr);
  const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(rounded))));
  // For 0.3 the exponent is -1 and 15 decimals are printed; for 51200 it is 4 and 10 are. The max
  // matters when a value just below 1e15 rounds up to it: the exponent is 15 and 14 - 15 would be
  // negative.
  const int decimals = std::max(0, 14 - exponent);
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, rounded);
  std::string s = buffer;
  // Without a point the zeros at the end belong to the number: 100000000000000 prints with no
  // decimals and would otherwise shrink to "1".
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

}  // namespace base
