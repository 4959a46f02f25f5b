/*
 * Percent-encodes bytes and decodes them again, keeping no state between calls. Both encoders
 * share one loop and differ in the predicate that says which bytes stay and in how a blank is
 * written. Both parsers cut the raw text at its separators first and decode the pieces afterwards,
 * so an encoded separator inside a value does not split it.
 */
#include "pagehost/url_text.h"

#include "base/text.h"

namespace pagehost {
namespace {

bool IsAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// "%" is left out although it prints, so a "%" in the output can only start an escape: "100%"
// becomes "100%25".
bool IsPrintable(unsigned char c) { return c >= 0x20 && c < 0x7F && c != '%'; }

// The bytes that `keep` says yes to stay, a blank becomes "+" where asked, every other byte
// "%XX" (upper-case hex).
std::string PercentEncoded(std::string_view bytes, bool (*keep)(unsigned char),
                           bool blank_as_plus) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    // Where char is signed, a byte such as 0xE9 would be negative and c >> 4 would index before
    // kHex.
    const auto c = static_cast<unsigned char>(ch);
    if (keep(c)) {
      out += ch;
    } else if (c == ' ' && blank_as_plus) {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string EncodeCookieValue(std::string_view bytes) {
  return PercentEncoded(bytes, IsAlnum, /*blank_as_plus=*/true);
}

std::string LogText(std::string_view bytes, bool keep_blanks) {
  return PercentEncoded(
      bytes, keep_blanks ? IsPrintable : [](unsigned char c) { return c != ' ' && IsPrintable(c); },
      /*blank_as_plus=*/false);
}

std::string DecodeUrlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
               HexDigit(text[i + 2]) >= 0) {
      // "%2E" gives 2 * 16 + 14 = 46, the byte ".".
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      // Steps over both digits, so the result is not decoded again: "%2541" becomes "%41", not
      // "A".
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

NameValues ParseUrlEncoded(std::string_view text) {
  NameValues pairs;
  while (!text.empty()) {
    const size_t end = text.find('&');
    const std::string_view part = text.substr(0, end);
    // The last part has no "&" after it; npos + 1 would wrap to 0 and the loop would take the same
    // text for ever.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (part.empty()) continue;
    const size_t eq = part.find('=');
    if (eq == std::string_view::npos) {
      pairs.emplace_back(DecodeUrlText(part), std::string());
    } else {
      // Only the first "=" splits: "a=b=c" is the name "a" with the value "b=c".
      pairs.emplace_back(DecodeUrlText(part.substr(0, eq)), DecodeUrlText(part.substr(eq + 1)));
    }
  }
  return pairs;
}

NameValues ParseCookieHeader(std::string_view header) {
  NameValues pairs;
  while (!header.empty()) {
    const size_t end = header.find(';');
    const std::string_view part = base::Trim(header.substr(0, end));
    header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
    if (part.empty()) continue;
    const size_t eq = part.find('=');
    if (eq == std::string_view::npos) {
      pairs.emplace_back(std::string(part), std::string());
    } else {
      // The name stays undecoded. The value is trimmed before it is decoded, so a blank sent as
      // "+" at its edge is kept.
      pairs.emplace_back(std::string(base::Trim(part.substr(0, eq))),
                         DecodeUrlText(base::Trim(part.substr(eq + 1))));
    }
  }
  return pairs;
}

}  // namespace pagehost
