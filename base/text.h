// Small text helpers every layer needs: trimming blanks, comparing or folding ASCII letters
// without regard to case, telling plain ASCII and the UTF-8 byte order mark, and reading the whole
// numbers of settings. Bytes 0x80 and above never fold, so UTF-8 and the 8-bit code pages pass
// through unchanged. Plain functions of their arguments: safe from any thread.
#ifndef KAVRO_BASE_TEXT_H_
#define KAVRO_BASE_TEXT_H_

#include <optional>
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

// True when every byte of `text` is below 0x80.
bool IsAscii(std::string_view text);

// The byte order mark with which a UTF-8 file may begin.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The number `text` spells in decimal digits (a leading '-' allowed, nothing else: no blank, no
// '+', no fraction), when it lies from `low` to `high`; nullopt otherwise.
std::optional<long long> WholeNumberIn(std::string_view text, long long low, long long high);

// The database timeout every program takes from its settings: whole seconds from 1 to 3600.
inline constexpr int kShortestDatabaseTimeout = 1;
inline constexpr int kLongestDatabaseTimeout = 3600;
inline constexpr int kDefaultDatabaseTimeout = 30;
std::optional<int> DatabaseTimeoutSeconds(std::string_view text);

// For ordered maps keyed by names that compare without regard to case.
struct NoCaseLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return CompareNoCase(a, b) < 0; }
};

}  // namespace base

#endif  // KAVRO_BASE_TEXT_H_
