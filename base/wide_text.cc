/*
 * Converts between UTF-8 and wide text one character at a time, with a 32-bit code point as the
 * step between. Each direction checks the code point before writing it, so bad input ends in an
 * Error and no partial text is returned. Surrogate pairs are made and read only where wchar_t has
 * 16 bits.
 */
#include "base/wide_text.h"

#include "base/error.h"

namespace base {

namespace {

constexpr bool kUtf16 = sizeof(wchar_t) == 2;

[[noreturn]] void NotUtf8() { throw Error(kTypeMismatch, "text is not valid UTF-8"); }

[[noreturn]] void NotUnicode() {
  throw Error(kTypeMismatch, "wide text holds a number that is no character");
}

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// The character that starts at utf8[*i], which moves past it.
char32_t NextCharacter(std::string_view utf8, size_t* i) {
  const auto lead = static_cast<unsigned char>(utf8[*i]);
  size_t more = 0;
  char32_t c = 0;
  if (lead < 0x80) {
    ++*i;
    return lead;
  }
  // C0 and C1 are left out because they could start only overlong forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
    c = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    c = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    c = lead & 0x07u;
  } else {
    NotUtf8();
  }
  // Checked before any further byte is read: the two bytes E5 BC announce a third, 0 + 2 >= 2, and
  // are refused.
  if (*i + more >= utf8.size()) NotUtf8();
  for (size_t k = 1; k <= more; ++k) {
    const auto next = static_cast<unsigned char>(utf8[*i + k]);
    if ((next & 0xC0u) != 0x80u) NotUtf8();
    c = (c << 6) | (next & 0x3Fu);
  }
  // The shortest form only, and no surrogate: both would let one name be written two ways.
  if ((more == 2 && c < 0x800) || (more == 3 && c < 0x10000) || c > 0x10FFFF || IsSurrogate(c)) {
    NotUtf8();
  }
  *i += more + 1;
  return c;
}

void AppendUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

std::wstring WideFromUtf8(std::string_view utf8) {
  std::wstring wide;
  wide.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const char32_t c = NextCharacter(utf8, &i);
    if (kUtf16 && c >= 0x10000) {
      // U+20BB7 less 0x10000 is 0x10BB7: the upper ten bits, 0x42, give D842 and the lower ten,
      // 0x3B7, give DFB7.
      wide.push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
      wide.push_back(static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      wide.push_back(static_cast<wchar_t>(c));
    }
  }
  return wide;
}

std::string Utf8FromWide(std::wstring_view wide) {
  std::string utf8;
  utf8.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    // Where wchar_t is signed, a negative value becomes a huge number here and is refused below.
    auto c = static_cast<char32_t>(wide[i]);
    if (kUtf16 && c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size()) {
      const auto low = static_cast<char32_t>(wide[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    // A surrogate that found no partner above is still in c and stops here; with 32-bit wchar_t a
    // pair is refused too.
    if (IsSurrogate(c) || c > 0x10FFFF) NotUnicode();
    AppendUtf8(c, &utf8);
  }
  return utf8;
}

}  // namespace base
