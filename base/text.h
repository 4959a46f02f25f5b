// Small text helpers every layer needs: trimming blanks and comparing or folding ASCII letters
// without regard to case. Bytes 0x80 and above never fold, so UTF-8 and the 8-bit code pages pass
// through unchanged. Plain functions of their arguments: safe from any thread.
#ifndef KAVRO_BASE_TEXT_H_
#define KAVRO_BASE_TEXT_H_

#include <string>
#include <string_view>

namespace base {

// `text` without the leading and trailing bytes found in `blanks` (space and tab unless told).
std::string_view Trim(std::string_view text, std::string_view blanks = " \t");

// `text` with the ASCII letters A-Z turned into a-z.
std::string AsciiLower(std::string_view text);

// Comparisons that fold ASCII letters only.
bool EqualNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
// -1, 0 or 1, as a strcasecmp over ASCII letters would give.
int CompareNoCase(std::string_view a, std::string_view b);

// For ordered maps keyed by names that compare without regard to case.
struct NoCaseLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return CompareNoCase(a, b) < 0; }
};

}  // namespace base

#endif  // KAVRO_BASE_TEXT_H_
