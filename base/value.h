// Value: the dynamically typed working value of both halves of the system, and the value of a
// field read from a database. Empty (never assigned), Null (a database null), whole number of 16
// or 32 bits, double, date-time (a serial, see datetime.h) or text (UTF-8).
//
// The rules the callers rely on:
//   - Join / ToText: empty and Null give the empty text; a whole number, or a double without a
//     fraction, gives its plain decimal digits (no exponent below 1e15, at most 15 significant
//     digits); a date-time gives the short date-time text.
//   - Comparisons in which either side is Null are false; empty compares as 0 or as "".
//   - Arithmetic with Null gives Null.
//   - AsText (text for a call) and AsNumber of a Null fail with kInvalidUseOfNull.
// A Value is a plain value: a copy is independent of the original, and a const one may be read
// from several threads at once.
#ifndef KAVRO_BASE_VALUE_H_
#define KAVRO_BASE_VALUE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace base {

enum class ValueKind { kEmpty, kNull, kInt16, kInt32, kDouble, kDateTime, kText };

class Value {
 public:
  Value() = default;                               // empty
  Value(int16_t v) : data_(v) {}                   // NOLINT(google-explicit-constructor)
  Value(int32_t v) : data_(v) {}                   // NOLINT(google-explicit-constructor)
  Value(double v) : data_(v) {}                    // NOLINT(google-explicit-constructor)
  Value(std::string v) : data_(std::move(v)) {}    // NOLINT(google-explicit-constructor)
  Value(const char* v) : data_(std::string(v)) {}  // NOLINT(google-explicit-constructor)

  static Value Null();
  static Value DateTime(double serial);

  ValueKind kind() const;
  bool IsEmpty() const { return kind() == ValueKind::kEmpty; }
  bool IsNull() const { return kind() == ValueKind::kNull; }
  bool IsNumeric() const;  // whole number or double (not text, not date-time)

  // Text when joined into a larger text: never fails.
  std::string ToText() const;
  // Text handed to a call: fails for Null.
  std::string AsText() const;
  // Number: whole numbers, doubles, date-time serials, numeric text; empty is 0; fails for Null
  // (kInvalidUseOfNull) and for text that is not a number (kTypeMismatch).
  double AsNumber() const;
  // Date-time serial: date-times, numbers, and text that DateTimeFromText reads (datetime.h);
  // fails for Null and other text.
  double AsDateTime() const;

  // Raw access for the record-store layer and tests.
  int32_t int_value() const;              // kInt16 or kInt32
  double double_value() const;            // kDouble or kDateTime
  const std::string& text_value() const;  // kText

  friend bool operator==(const Value&, const Value&) = delete;  // use Equal: Null rules apply

 private:
  struct NullTag {};
  struct DateTag {
    double serial;
  };
  std::variant<std::monostate, NullTag, int16_t, int32_t, double, DateTag, std::string> data_;
};

// Comparisons of the value model: false when either side is Null.
bool Equal(const Value& a, const Value& b);
bool NotEqual(const Value& a, const Value& b);
bool Less(const Value& a, const Value& b);
bool Greater(const Value& a, const Value& b);

// Arithmetic of the value model: Null when either side is Null.
Value Add(const Value& a, const Value& b);
Value Subtract(const Value& a, const Value& b);
Value Multiply(const Value& a, const Value& b);

// Joins values as text, each by ToText.
std::string Join(std::initializer_list<Value> parts);

// The number a text reads as, as AsNumber reads it (a decimal number with optional sign,
// fraction and exponent, blanks around it allowed); nullopt for any other text.
std::optional<double> NumberFromText(const std::string& text);

// The plain decimal text of a double: digits only when whole, at most 15 significant digits, no
// exponent below 1e15.
std::string NumberText(double v);

}  // namespace base

#endif  // KAVRO_BASE_VALUE_H_
