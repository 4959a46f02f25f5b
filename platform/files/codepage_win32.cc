// The system's side of the ANSI code page on Windows: code pages by number ("CP936" is 936,
// "WINDOWS-1252" 1252, "UTF-8" 65001), converted through UTF-16 with MultiByteToWideChar and
// WideCharToMultiByte, which refuse invalid or cut characters (MB_ERR_INVALID_CHARS) and report
// a character the target lacks rather than writing a look-alike (WC_NO_BEST_FIT_CHARS).
#include <windows.h>

#include <charconv>

#include "base/text.h"
#include "platform/files/codepage_system.h"

namespace platform {

namespace {

// The number `name` gives a code page, or 0 for a name Windows has no number for.
UINT CodePageNumber(std::string_view name) {
  if (base::EqualNoCase(name, "UTF-8") || base::EqualNoCase(name, "UTF8")) return CP_UTF8;
  for (std::string_view prefix : {"CP", "WINDOWS-"}) {
    if (!base::StartsWithNoCase(name, prefix)) continue;
    const std::string_view digits = name.substr(prefix.size());
    UINT number = 0;
    const auto [end, problem] =
        std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (!digits.empty() && problem == std::errc() && end == digits.data() + digits.size()) {
      return number;
    }
  }
  return 0;
}

bool ToWide(UINT code_page, std::string_view in, std::wstring* wide) {
  const int length = static_cast<int>(in.size());
  const int units =
      MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, in.data(), length, nullptr, 0);
  if (units <= 0) return false;
  wide->resize(static_cast<size_t>(units));
  return MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, in.data(), length, wide->data(),
                             units) == units;
}

bool FromWide(UINT code_page, const std::wstring& wide, std::string* out) {
  const int length = static_cast<int>(wide.size());
  // UTF-8 takes no default character; every other page tells when it had to use one.
  const bool utf8 = code_page == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL used_default = FALSE;
  BOOL* used = utf8 ? nullptr : &used_default;
  const int bytes =
      WideCharToMultiByte(code_page, flags, wide.data(), length, nullptr, 0, nullptr, used);
  if (bytes <= 0 || used_default) return false;
  out->resize(static_cast<size_t>(bytes));
  return WideCharToMultiByte(code_page, flags, wide.data(), length, out->data(), bytes, nullptr,
                             used) == bytes &&
         !used_default;
}

class Converter : public CodePageConverter {
 public:
  Converter(UINT from, UINT to) : from_(from), to_(to) {}

  bool Convert(std::string_view in, std::string* out) override {
    out->clear();
    if (in.empty()) return true;
    std::wstring wide;
    return ToWide(from_, in, &wide) && FromWide(to_, wide, out);
  }

 private:
  UINT from_;
  UINT to_;
};

UINT KnownCodePage(const std::string& name) {
  const UINT number = CodePageNumber(name);
  return number != 0 && IsValidCodePage(number) ? number : 0;
}

}  // namespace

const bool kConvertersServeEveryThread = true;

std::unique_ptr<CodePageConverter> ConverterToUtf8(const std::string& name) {
  const UINT number = KnownCodePage(name);
  if (number == 0) return nullptr;
  return std::make_unique<Converter>(number, CP_UTF8);
}

std::unique_ptr<CodePageConverter> ConverterFromUtf8(const std::string& name) {
  const UINT number = KnownCodePage(name);
  if (number == 0) return nullptr;
  return std::make_unique<Converter>(CP_UTF8, number);
}

std::array<bool, 256> LeadBytesOf(const std::string& name) {
  std::array<bool, 256> lead{};
  const UINT number = KnownCodePage(name);
  if (number == 0 || number == CP_UTF8) return lead;
  for (int b = 0x80; b < 0x100; ++b) {
    lead[static_cast<size_t>(b)] = IsDBCSLeadByteEx(number, static_cast<BYTE>(b)) != 0;
  }
  return lead;
}

std::string SystemCodePage() {
  const UINT number = GetACP();
  return number == CP_UTF8 ? std::string("UTF-8") : "CP" + std::to_string(number);
}

}  // namespace platform
