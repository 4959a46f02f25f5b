#include "component/numeric_text.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace component {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Skips a run of digits from `i`; returns how many.
size_t Digits(std::string_view text, size_t& i) {
  const size_t start = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  return i - start;
}

}  // namespace

bool IsDecimalNumber(std::string_view text) {
  text = TrimBlanks(text);
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (Digits(text, i) == 0) return false;
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (Digits(text, i) == 0) return false;
  }
  return i == text.size();
}

stores::Value DecimalValue(std::string_view text) {
  const std::string trimmed(TrimBlanks(text));
  const double number = std::strtod(trimmed.c_str(), nullptr);  // "C" decimal point, as checked
  if (std::trunc(number) == number && number >= std::numeric_limits<int32_t>::min() &&
      number <= std::numeric_limits<int32_t>::max()) {
    return static_cast<int32_t>(number);
  }
  return number;
}

}  // namespace component
