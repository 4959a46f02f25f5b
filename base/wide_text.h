// UTF-8, the text of the whole program, and wide text (wchar_t), the text of the Windows
// interfaces: UTF-16 where wchar_t has 16 bits (Windows), UTF-32 where it has 32 (Linux). Plain
// functions of their arguments: safe from any thread.
#ifndef KAVRO_BASE_WIDE_TEXT_H_
#define KAVRO_BASE_WIDE_TEXT_H_

#include <string>
#include <string_view>

namespace base {

// `utf8` as wide text. Bytes that are not UTF-8 (a cut or overlong sequence, a surrogate, a
// number above U+10FFFF) throw Error (kTypeMismatch): a name must never reach the system as
// something else.
std::wstring WideFromUtf8(std::string_view utf8);

// `wide` as UTF-8. A surrogate without its pair, or a number that is no character, throws Error
// (kTypeMismatch).
std::string Utf8FromWide(std::wstring_view wide);

}  // namespace base

#endif  // KAVRO_BASE_WIDE_TEXT_H_
