// Fuzz target of what the page host reads from a request's text: percent-decoding, the query
// string and form body split into pairs, and the Cookie header split into pairs.
//
// Input: any bytes, taken whole as a query string, a cookie header and a value. What must hold:
// decoding never makes a text longer; a value encoded for a cookie holds only letters, digits,
// "+" and "%", and decodes back to itself; and the pairs read from any text, written out again
// in the form they are read from, read back as the same pairs.
#include <string>
#include <string_view>

#include "bench/fuzz_target.h"
#include "pagehost/url_text.h"

namespace {

using fuzzing::Check;
using pagehost::NameValues;

bool IsCookieSafe(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '+' ||
         c == '%';
}

void CheckEncoding(std::string_view bytes) {
  const std::string encoded = pagehost::EncodeCookieValue(bytes);
  for (char c : encoded) Check(IsCookieSafe(c), "an encoded value holds a byte a header splits on");
  Check(pagehost::DecodeUrlText(encoded) == bytes, "an encoded value does not decode to itself");
  Check(pagehost::DecodeUrlText(bytes).size() <= bytes.size(), "decoding made a text longer");
}

void CheckQuery(std::string_view text) {
  const NameValues pairs = pagehost::ParseUrlEncoded(text);
  std::string written;
  for (const auto& [name, value] : pairs) {
    if (!written.empty()) written += '&';
    written += pagehost::EncodeCookieValue(name) + "=" + pagehost::EncodeCookieValue(value);
  }
  Check(pagehost::ParseUrlEncoded(written) == pairs, "query pairs written out read otherwise");
}

void CheckCookies(std::string_view header) {
  const NameValues pairs = pagehost::ParseCookieHeader(header);
  std::string written;
  for (const auto& [name, value] : pairs) {
    Check(name.find_first_of(";=") == std::string::npos, "a cookie name holds ';' or '='");
    if (!written.empty()) written += "; ";
    written += name + "=" + pagehost::EncodeCookieValue(value);
  }
  Check(pagehost::ParseCookieHeader(written) == pairs, "cookies written out read otherwise");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckEncoding(text);
  CheckQuery(text);
  CheckCookies(text);
  return 0;
}
