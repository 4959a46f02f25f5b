// What the profile parser needs to know about a code page: which bytes lead a double-byte
// character, whether it is UTF-8, and whether its bytes below 0x80 are plain ASCII. Made once per
// code page and never freed, so a pointer to one identifies the code page a file was parsed in;
// never changed once made, so any thread may read one.
#ifndef KAVRO_PLATFORM_FILES_CODEPAGE_INFO_H_
#define KAVRO_PLATFORM_FILES_CODEPAGE_INFO_H_

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

struct CodePageInfo {
  std::string name;
  std::array<bool, 256> lead{};  // true for the first byte of a double-byte character
  bool double_byte = false;      // some byte leads a double-byte character
  bool utf8 = false;
  bool ascii_identity = false;  // bytes 0x01..0x7F mean the ASCII characters

  bool IsLead(unsigned char byte) const { return lead[byte]; }

  // Bytes taken by the character at data[i] (1 or 2): a lead byte with nothing after it stands
  // alone. UTF-8 is stepped byte by byte: its multi-byte characters never hold an ASCII byte.
  size_t CharLength(std::string_view data, size_t i) const {
    return double_byte && lead[static_cast<unsigned char>(data[i])] && i + 1 < data.size() ? 2 : 1;
  }

  // The longest prefix of `data` of at most `limit` bytes that does not split a character.
  size_t CutPoint(std::string_view data, size_t limit) const;
};

// Looks the code page up (iconv) and describes it; throws base::Error (kInvalidSetting) for a
// name iconv does not know, one that is not an 8-bit code page holding ASCII, or one whose
// characters hold ASCII bytes outside the second byte of a double-byte character.
CodePageInfo DescribeCodePage(const std::string& name);

// The process's code page (AnsiCodePage()); valid for the life of the process.
const CodePageInfo& CurrentCodePage();

}  // namespace platform

#endif  // KAVRO_PLATFORM_FILES_CODEPAGE_INFO_H_
