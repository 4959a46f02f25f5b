/*
 * Converts text between UTF-8 and a named code page through iconv. UTF-8 itself bypasses iconv and
 * is copied unchanged; other names go through one shared conversion that opens and closes its own
 * descriptor.
 */
#include "pagehost/charset.h"

#include <iconv.h>

#include <strings.h>

#include "base/error.h"

namespace pagehost {
namespace {

// iconv_open's failure value.
bool Failed(iconv_t cd) {
  return cd == reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
}

bool IsUtf8(const std::string& codepage) {
  return strcasecmp(codepage.c_str(), "UTF-8") == 0 || strcasecmp(codepage.c_str(), "UTF8") == 0;
}

std::string Convert(std::string_view in, const std::string& from, const std::string& to) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (Failed(cd)) {
    // One side is always UTF-8, so the other one is the name to report.
    throw base::Error(base::kInvalidSetting, "unknown code page " + (IsUtf8(from) ? to : from));
  }
  // Four bytes of room per input byte plus 16: "abc" gets 28.
  std::string out(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  char* dst = out.data();
  size_t dst_left = out.size();
  const size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
  // Closed before the result is examined, so the throw below leaks no descriptor.
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) {
    throw base::Error(base::kTypeMismatch,
                        "text cannot be converted between " + from + " and " + to);
  }
  // Keeps only the bytes written: with 28 bytes of room and 25 left over, 3 remain.
  out.resize(out.size() - dst_left);
  return out;
}

}  // namespace

void CheckCodePage(const std::string& codepage) {
  if (IsUtf8(codepage)) return;
  // Opened only to learn whether iconv knows the name; nothing is converted.
  iconv_t cd = iconv_open(codepage.c_str(), "UTF-8");
  if (Failed(cd)) {
    throw base::Error(base::kInvalidSetting, "unknown code page " + codepage);
  }
  iconv_close(cd);
}

std::string ToCodePage(std::string_view utf8, const std::string& codepage) {
  if (IsUtf8(codepage)) return std::string(utf8);
  return Convert(utf8, "UTF-8", codepage);
}

std::string FromCodePage(std::string_view bytes, const std::string& codepage) {
  if (IsUtf8(codepage)) return std::string(bytes);
  return Convert(bytes, codepage, "UTF-8");
}

}  // namespace pagehost
