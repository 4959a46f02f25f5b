// The system's side of the ANSI code page on Linux: glibc's iconv, and the locale's character set.
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>

#include "platform/files/codepage_system.h"

namespace platform {

namespace {

class Iconv : public CodePageConverter {
  static inline const iconv_t kFailed =
      reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)

 public:
  Iconv(const std::string& to, const std::string& from)
      : cd_(iconv_open(to.c_str(), from.c_str())) {}
  ~Iconv() override {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  // iconv_open reports failure with (iconv_t)-1.
  bool ok() const { return cd_ != kFailed; }

  // Converts all of `in`; false with errno (EILSEQ, EINVAL) when it cannot, or when iconv had to
  // replace a character by an approximation.
  bool Convert(std::string_view in, std::string* out) override {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    out->clear();
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char buffer[1024];
    for (;;) {
      char* dst = buffer;
      size_t dst_left = sizeof buffer;
      size_t n = src_left == 0 ? iconv(cd_, nullptr, nullptr, &dst, &dst_left)
                               : iconv(cd_, &src, &src_left, &dst, &dst_left);
      out->append(buffer, static_cast<size_t>(dst - buffer));
      if (n == static_cast<size_t>(-1)) {
        if (errno == E2BIG) continue;
        return false;
      }
      if (n != 0) {
        errno = EILSEQ;
        return false;
      }
      if (src_left == 0) {
        // Flush any shift state at the end.
        dst = buffer;
        dst_left = sizeof buffer;
        if (iconv(cd_, nullptr, nullptr, &dst, &dst_left) == static_cast<size_t>(-1)) return false;
        out->append(buffer, static_cast<size_t>(dst - buffer));
        return true;
      }
    }
  }

 private:
  iconv_t cd_;
};

std::unique_ptr<CodePageConverter> Opened(std::unique_ptr<Iconv> converter) {
  if (!converter->ok()) return nullptr;
  return converter;
}

}  // namespace

const bool kConvertersServeEveryThread = false;

std::unique_ptr<CodePageConverter> ConverterToUtf8(const std::string& name) {
  return Opened(std::make_unique<Iconv>("UTF-8", name));
}

std::unique_ptr<CodePageConverter> ConverterFromUtf8(const std::string& name) {
  return Opened(std::make_unique<Iconv>(name, "UTF-8"));
}

std::array<bool, 256> LeadBytesOf(const std::string& name) {
  // A byte that iconv calls an incomplete sequence on its own starts a double-byte character.
  std::array<bool, 256> lead{};
  Iconv to_utf8("UTF-8", name);
  if (!to_utf8.ok()) return lead;
  std::string out;
  for (int b = 0x80; b < 0x100; ++b) {
    const char byte = static_cast<char>(b);
    lead[static_cast<size_t>(b)] =
        !to_utf8.Convert(std::string_view(&byte, 1), &out) && errno == EINVAL;
  }
  return lead;
}

std::string SystemCodePage() {
  // A locale object of its own, so that the program's global locale is left as it is.
  locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  std::string codeset;
  if (locale != static_cast<locale_t>(nullptr)) {
    const char* name = nl_langinfo_l(CODESET, locale);
    if (name != nullptr) codeset = name;
    freelocale(locale);
  }
  return codeset;
}

}  // namespace platform
