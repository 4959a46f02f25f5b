// For codepage.cc only: the system's converters between a code page and UTF-8, the bytes that
// lead a code page's double-byte characters, and the code page the system itself is set to. A
// converter belongs to one thread; the functions are safe from any thread.
#ifndef KAVRO_PLATFORM_FILES_CODEPAGE_SYSTEM_H_
#define KAVRO_PLATFORM_FILES_CODEPAGE_SYSTEM_H_

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class CodePageConverter {
 public:
  virtual ~CodePageConverter() = default;
  // Converts all of `in` into `out`; false when a character of `in` is not valid, is cut off at
  // the end, or has no exact counterpart in the target (the system's nearest one is no answer).
  virtual bool Convert(std::string_view in, std::string* out) = 0;
};

// Converters from the code page `name` to UTF-8 and back; null when the system does not know it.
std::unique_ptr<CodePageConverter> ConverterToUtf8(const std::string& name);
std::unique_ptr<CodePageConverter> ConverterFromUtf8(const std::string& name);

// For each byte, whether it leads a double-byte character of the code page `name` (one the
// converters know).
std::array<bool, 256> LeadBytesOf(const std::string& name);

// True where one converter may serve every thread at once (Windows' conversions keep no state);
// false where each thread needs converters of its own (an iconv descriptor is not shared).
extern const bool kConvertersServeEveryThread;

// The code page the system is set to, as its own name for it: the locale's character set
// ("ANSI_X3.4-1968" under the C locale) on Linux, the ANSI code page ("CP1252") on Windows.
std::string SystemCodePage();

}  // namespace platform

#endif  // KAVRO_PLATFORM_FILES_CODEPAGE_SYSTEM_H_
