// The code page of the host's replies and of the cookie values it sends and receives (setting
// [pagehost] codepage, default UTF-8). It is kept apart from the process's ANSI code page
// (platform/codepage.h), which belongs to the profile layer and the component's files.
#ifndef KAVRO_PAGEHOST_CHARSET_H_
#define KAVRO_PAGEHOST_CHARSET_H_

#include <string>
#include <string_view>

namespace pagehost {

// Throws base::Error (kInvalidSetting) when iconv does not know `codepage`.
void CheckCodePage(const std::string& codepage);

// UTF-8 to `codepage` and back; a character the code page cannot hold, or bytes not valid in the
// source encoding, throw base::Error (kTypeMismatch). UTF-8 to UTF-8 is the identity.
std::string ToCodePage(std::string_view utf8, const std::string& codepage);
std::string FromCodePage(std::string_view bytes, const std::string& codepage);

}  // namespace pagehost

#endif  // KAVRO_PAGEHOST_CHARSET_H_
