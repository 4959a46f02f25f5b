/*
 * Scans a parameter once from left to right to accept or refuse it, and converts accepted text to
 * a number. DecimalValue does not check the text again, so IsDecimalNumber must have passed it
 * first.
 */
#include "component/numeric_text.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "base/text.h"

namespace component {

namespace {

// Compares with the ASCII range, so the locale plays no part and full-width digits fail.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Skips a run of digits from `i`; returns how many.
size_t Digits(std::string_view text, size_t& i) {
  const size_t start = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  return i - start;
}

}  // namespace

bool IsDecimalNumber(std::string_view text) {
  text = base::Trim(text);
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (Digits(text, i) == 0) return false;
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (Digits(text, i) == 0) return false;
  }
  // Anything left over, such as "abc" in "12abc", refuses the text.
  return i == text.size();
}

base::Value DecimalValue(std::string_view text) {
  const std::string trimmed(base::Trim(text));
  const double number = std::strtod(trimmed.c_str(), nullptr);  // "C" decimal point, as checked
  // The range is tested before the cast because converting a double that does not fit is
  // undefined. "3.0" becomes the integer 3, while "99999999999" stays a double.
  if (std::trunc(number) == number && number >= std::numeric_limits<int32_t>::min() &&
      number <= std::numeric_limits<int32_t>::max()) {
    return static_cast<int32_t>(number);
  }
  return number;
}

}  // namespace component
