// The system's ANSI code page: the 8-bit encoding of every text that leaves the program for an
// outside server's file or a profile function. Text inside the program is UTF-8; it is converted
// exactly at that edge (iconv). There is one code page per process, chosen once at start from the
// settings; the conversions are safe from any thread.
#ifndef KAVRO_PLATFORM_FILES_CODEPAGE_H_
#define KAVRO_PLATFORM_FILES_CODEPAGE_H_

#include <string>
#include <string_view>

namespace platform {

// The locale's character set, or "UTF-8" where that is plain ASCII (as under the C locale).
std::string DefaultCodePage();

// Selects the process's code page (an iconv name such as "CP936"); throws base::Error
// (kInvalidSetting) for a name iconv does not know, and for an encoding that the profile format
// cannot be read in: one that is not 8-bit text holding ASCII (UTF-16), or one that writes
// characters with ASCII bytes a reader would take for text (UTF-7, ISO-2022-JP and the other
// stateful 7-bit encodings).
void SetAnsiCodePage(const std::string& name);
const std::string& AnsiCodePage();  // DefaultCodePage() until set

// True when the code page has double-byte characters and `byte` leads one (GBK: 0x81..0xFE).
bool IsLeadByte(unsigned char byte);

// UTF-8 to the code page and back. A character the code page cannot hold, or bytes that are not
// valid in the source encoding, throw base::Error (kTypeMismatch): nothing is dropped silently.
std::string ToAnsi(std::string_view utf8);
std::string FromAnsi(std::string_view ansi);

// The same for text whose code page is not the process's, named by the caller (the page host's
// replies and request values are in the code page of its settings). CheckCodePage throws
// base::Error (kInvalidSetting) for a name that SetAnsiCodePage would refuse.
void CheckCodePage(const std::string& name);
std::string ToCodePage(std::string_view utf8, const std::string& code_page);
std::string FromCodePage(std::string_view bytes, const std::string& code_page);

}  // namespace platform

#endif  // KAVRO_PLATFORM_FILES_CODEPAGE_H_
