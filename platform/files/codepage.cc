// The ANSI code page: what tells a usable code page, the process's choice, and the conversions,
// over the system's converters (codepage_system.h).
#include "platform/files/codepage.h"

#include <atomic>
#include <deque>
#include <memory>

#include "base/error.h"
#include "base/mutex.h"
#include "base/text.h"
#include "platform/files/codepage_info.h"
#include "platform/files/codepage_system.h"

namespace platform {
namespace {

// The bytes the profile format is built from; a code page must give them their ASCII meaning.
constexpr std::string_view kStructural =
    "\t\r\n \"'=[]ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Code-page names as locales and iconv spell them: "utf8", "UTF-8" and "utf_8" name one encoding.
bool SameCodePageName(std::string_view a, std::string_view b) {
  auto plain = [](std::string_view s) {
    std::string out;
    for (char c : s) {
      if (c != '-' && c != '_') out += c;
    }
    return out;
  };
  return base::EqualNoCase(plain(a), plain(b));
}

// UTF-8 by any of its names: the code page whose characters the profile format steps over byte by
// byte.
bool IsUtf8CodePage(std::string_view name) {
  return SameCodePageName(name, "UTF-8") || SameCodePageName(name, "CP65001");
}

bool ValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t n;
    char32_t c;
    if (b >= 0xC2 && b <= 0xDF) {
      n = 1;
      c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 2;
      c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 3;
      c = b & 0x07;
    } else {
      return false;
    }
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      auto f = static_cast<unsigned char>(s[i + k]);
      if ((f & 0xC0) != 0x80) return false;
      c = (c << 6) | (f & 0x3F);
    }
    if ((n == 2 && c < 0x800) || (n == 3 && c < 0x10000) || c > 0x10FFFF ||
        (c >= 0xD800 && c <= 0xDFFF)) {
      return false;
    }
    i += n + 1;
  }
  return true;
}

// Characters from the scripts that sites write in, and a few signs.
constexpr std::string_view kNonAsciiSamples[] = {"é",  "ß",  "€",  "Ω",  "Ж", "ש",  "ع", "ก", "中",
                                                 "文", "丂", "あ", "ア", "ｱ", "가", "①", "─", "𠀀"};

// True when every character the code page holds and ASCII lacks is written so that a reader that
// steps over the lead bytes of double-byte characters never takes one of its bytes for ASCII
// text: its first byte, and any byte where a reader's next character would start, is 0x80 or
// above. Stateful 7-bit encodings (ISO-2022-*, UTF-7) write an escape, a shift or a '+' first,
// so a '[' or '=' inside a name could come from the middle of a character.
bool AsciiOnlyAsAscii(const CodePageInfo& info, CodePageConverter& from_utf8) {
  std::string out;
  for (std::string_view sample : kNonAsciiSamples) {
    if (!from_utf8.Convert(sample, &out)) continue;  // not in this code page
    for (size_t i = 0; i < out.size(); i += info.CharLength(out, i)) {
      if (static_cast<unsigned char>(out[i]) < 0x80) return false;
    }
  }
  return true;
}

[[noreturn]] void BadCodePage(const std::string& name, const char* why) {
  throw base::Error(base::kInvalidSetting, "code page \"" + name + "\" " + why);
}

// Every code page the process has used; never freed, so references stay valid. Made on first
// use, so that code running before main may ask for the code page too.
struct State {
  base::Mutex mutex;
  std::deque<CodePageInfo> known GUARDED_BY(mutex);
  // Read without the mutex; set with it held, after `known` holds what it points to.
  std::atomic<const CodePageInfo*> current{nullptr};
};

State& TheState() {
  static State* state = new State;  // never destroyed: threads may still convert at exit
  return *state;
}

const CodePageInfo& Remember(State& state, CodePageInfo info) REQUIRES(state.mutex) {
  for (const CodePageInfo& known : state.known) {
    if (known.name == info.name) return known;
  }
  return state.known.emplace_back(std::move(info));
}

}  // namespace

size_t CodePageInfo::CutPoint(std::string_view data, size_t limit) const {
  if (data.size() <= limit) return data.size();
  if (!utf8 && !double_byte) return limit;
  if (utf8) {
    auto continuation = [&](size_t i) {
      return (static_cast<unsigned char>(data[i]) & 0xC0) == 0x80;
    };
    size_t cut = limit;
    while (cut > 0 && continuation(cut) && limit - cut < 3) --cut;
    return continuation(cut) ? limit : cut;
  }
  size_t i = 0;
  while (i < data.size()) {
    size_t n = CharLength(data, i);
    if (i + n > limit) break;
    i += n;
  }
  return i;
}

CodePageInfo DescribeCodePage(const std::string& name) {
  // A suffix such as //TRANSLIT or //IGNORE would let iconv drop or replace characters.
  if (name.empty() || name.find('/') != std::string::npos) BadCodePage(name, "is not known");
  const std::unique_ptr<CodePageConverter> to_utf8 = ConverterToUtf8(name);
  const std::unique_ptr<CodePageConverter> from_utf8 = ConverterFromUtf8(name);
  if (to_utf8 == nullptr || from_utf8 == nullptr) BadCodePage(name, "is not known");

  CodePageInfo info;
  info.name = name;
  info.utf8 = IsUtf8CodePage(name);

  std::string out;
  if (!to_utf8->Convert(kStructural, &out) || out != kStructural ||
      !from_utf8->Convert(kStructural, &out) || out != kStructural) {
    BadCodePage(name, "is not an 8-bit code page that holds ASCII");
  }
  std::string ascii;
  for (int b = 1; b < 0x80; ++b) ascii += static_cast<char>(b);
  info.ascii_identity = to_utf8->Convert(ascii, &out) && out == ascii &&
                        from_utf8->Convert(ascii, &out) && out == ascii;

  if (!info.utf8) {
    info.lead = LeadBytesOf(name);
    for (bool lead : info.lead) info.double_byte = info.double_byte || lead;
  }
  if (!AsciiOnlyAsAscii(info, *from_utf8)) {
    BadCodePage(name, "writes characters with ASCII bytes that a reader cannot tell from text");
  }
  return info;
}

std::string DefaultCodePage() {
  std::string system = SystemCodePage();
  if (system.empty() || system == "ANSI_X3.4-1968" || SameCodePageName(system, "ASCII") ||
      SameCodePageName(system, "US-ASCII")) {
    return "UTF-8";
  }
  return system;
}

const CodePageInfo& CurrentCodePage() {
  State& state = TheState();
  const CodePageInfo* current = state.current.load(std::memory_order_acquire);
  if (current != nullptr) return *current;
  base::MutexLock lock(state.mutex);
  current = state.current.load(std::memory_order_acquire);
  if (current == nullptr) {
    CodePageInfo info;
    try {
      info = DescribeCodePage(DefaultCodePage());
    } catch (const base::Error&) {
      // A locale whose character set iconv cannot use: UTF-8, as for a plain ASCII locale.
      info = DescribeCodePage("UTF-8");
    }
    current = &Remember(state, std::move(info));
    state.current.store(current, std::memory_order_release);
  }
  return *current;
}

void SetAnsiCodePage(const std::string& name) {
  CodePageInfo info = DescribeCodePage(name);
  State& state = TheState();
  base::MutexLock lock(state.mutex);
  state.current.store(&Remember(state, std::move(info)), std::memory_order_release);
}

const std::string& AnsiCodePage() { return CurrentCodePage().name; }

bool IsLeadByte(unsigned char byte) { return CurrentCodePage().IsLead(byte); }

namespace {

// The converters of a code page: one pair per thread and code page where a converter belongs to
// one thread (an iconv descriptor is not shared), one pair per code page where they serve every
// thread.
struct Converters {
  const CodePageInfo* code_page = nullptr;
  std::unique_ptr<CodePageConverter> to_page;
  std::unique_ptr<CodePageConverter> from_page;
};

Converters& Find(std::deque<Converters>& converters, const CodePageInfo& code_page) {
  for (Converters& known : converters) {
    if (known.code_page == &code_page) return known;
  }
  Converters& made = converters.emplace_back();
  made.to_page = ConverterFromUtf8(code_page.name);
  made.from_page = ConverterToUtf8(code_page.name);
  made.code_page = &code_page;
  return made;
}

// Where converters serve every thread, one pair per code page for the process, never freed: a
// thread-local object needs destroying, and MinGW's thread-local storage frees its memory before
// its destructor runs.
Converters& ConvertersFor(const CodePageInfo& code_page) {
  if (!kConvertersServeEveryThread) {
    thread_local std::deque<Converters> converters;
    return Find(converters, code_page);
  }
  struct Shared {
    base::Mutex mutex;
    std::deque<Converters> converters GUARDED_BY(mutex);
  };
  static Shared* shared = new Shared;
  base::MutexLock lock(shared->mutex);
  return Find(shared->converters, code_page);
}

const CodePageInfo& NamedCodePage(const std::string& name) {
  State& state = TheState();
  {
    base::MutexLock lock(state.mutex);
    for (const CodePageInfo& known : state.known) {
      if (known.name == name) return known;
    }
  }
  CodePageInfo info = DescribeCodePage(name);
  base::MutexLock lock(state.mutex);
  return Remember(state, std::move(info));
}

std::string ToPage(std::string_view utf8, const CodePageInfo& code_page) {
  if (!ValidUtf8(utf8)) throw base::Error(base::kTypeMismatch, "text is not valid UTF-8");
  if (code_page.utf8 || (code_page.ascii_identity && base::IsAscii(utf8))) return std::string(utf8);
  std::string out;
  if (!ConvertersFor(code_page).to_page->Convert(utf8, &out)) {
    throw base::Error(base::kTypeMismatch,
                      "a character cannot be represented in code page " + code_page.name);
  }
  return out;
}

std::string FromPage(std::string_view bytes, const CodePageInfo& code_page) {
  if (code_page.utf8) {
    if (!ValidUtf8(bytes)) throw base::Error(base::kTypeMismatch, "text is not valid UTF-8");
    return std::string(bytes);
  }
  if (code_page.ascii_identity && base::IsAscii(bytes)) return std::string(bytes);
  std::string out;
  if (!ConvertersFor(code_page).from_page->Convert(bytes, &out)) {
    throw base::Error(base::kTypeMismatch, "text is not valid in code page " + code_page.name);
  }
  return out;
}

}  // namespace

std::string ToAnsi(std::string_view utf8) { return ToPage(utf8, CurrentCodePage()); }

std::string FromAnsi(std::string_view ansi) { return FromPage(ansi, CurrentCodePage()); }

void CheckCodePage(const std::string& name) { NamedCodePage(name); }

std::string ToCodePage(std::string_view utf8, const std::string& code_page) {
  return ToPage(utf8, NamedCodePage(code_page));
}

std::string FromCodePage(std::string_view bytes, const std::string& code_page) {
  return FromPage(bytes, NamedCodePage(code_page));
}

}  // namespace platform
