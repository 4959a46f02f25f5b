// The INI format of the profile functions: splitting a file into lines, telling a header from a
// key line and where each name and value lies, and finding a section's key, with the rules every
// other reader of the file applies (profile.h says why). Works on bytes in one code page; knows
// nothing of files on disk.
// A ParsedProfile never changes once made: readers on any thread may share one (its lookup indexes
// are built on first use under its own mutex).
#ifndef KAVRO_PLATFORM_FILES_PROFILE_PARSE_H_
#define KAVRO_PLATFORM_FILES_PROFILE_PARSE_H_

#include <cstdint>
#include <memory>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/mutex.h"
#include "platform/files/codepage_info.h"

namespace platform {

enum class LineKind : uint8_t {
  kBlank,   // nothing but spaces and tabs
  kOther,   // neither a header nor a key: ignored by reads, but not blank
  kHeader,  // "[name]": the name runs to the last ']' on the line
  kKey,     // "name=value"
};

enum class LineEnd : uint8_t { kNone, kCr, kLf, kCrLf };

struct ProfileLine {
  std::string_view text;  // the line without its line break
  LineEnd end = LineEnd::kNone;
  LineKind kind = LineKind::kBlank;
  // Within `text`, trimmed. The name: a header's section name, or a key line's key. The value:
  // everything after a key line's first '=', quotes kept.
  uint32_t name_begin = 0;
  uint32_t name_size = 0;
  uint32_t value_begin = 0;
  uint32_t value_size = 0;

  std::string_view name() const { return text.substr(name_begin, name_size); }
  std::string_view value() const { return text.substr(value_begin, value_size); }
  std::string_view eol() const;
};

ProfileLine ClassifyLine(std::string_view text, LineEnd end, const CodePageInfo& cp);

// Spaces and tabs cut from both ends.
std::string_view TrimBlanks(std::string_view s, const CodePageInfo& cp);
// The text of a value as a read returns it: one matching pair of outer quotes removed.
std::string_view Unquote(std::string_view value, const CodePageInfo& cp);
// Section and key names compare with ASCII letters folded; bytes of double-byte characters never
// fold, since a second byte can look like a letter.
std::string FoldProfileName(std::string_view name, const CodePageInfo& cp);
bool SameProfileName(std::string_view a, std::string_view b, const CodePageInfo& cp);

// Splits `bytes` into lines and classifies each; CR, LF and CR LF all end a line.
void SplitLines(std::string_view bytes, const CodePageInfo& cp, std::vector<ProfileLine>* lines);

class ProfileDocument;

// A parsed file: its bytes and where each section starts. The lines of a section, and the index
// of section names, are made on first use (under a lock, so several threads may read one file),
// so that a file of many sections costs little more than finding its headers.
class ParsedProfile {
 public:
  ParsedProfile(std::string content, const CodePageInfo& cp);
  ParsedProfile(const ParsedProfile&) = delete;
  ParsedProfile& operator=(const ParsedProfile&) = delete;

  const std::string& content() const { return content_; }
  const CodePageInfo& code_page() const { return *cp_; }

  // The raw value (trimmed, quotes kept) of `key` in `section`, names as the caller gave them
  // (trimmed here): the first such key of the first copy of the section. Nullopt when absent.
  std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;

  // The named sections in file order, each once.
  std::vector<std::string_view> SectionNames() const;
  // The name of every key line of the first copy of `section`, in file order: a key that stands
  // twice is named twice. Nullopt when the section is absent.
  std::optional<std::vector<std::string_view>> KeyNames(std::string_view section) const;

 private:
  friend class ProfileDocument;
  explicit ParsedProfile(const CodePageInfo& cp) : cp_(&cp) {}

  struct Section {
    size_t begin;       // the header line, or the first line of the section ""
    size_t body_begin;  // the line after the header
    size_t end;         // the next header line, or the end of the file
    std::string_view name;
    bool has_header;  // false only for the lines before the first header (section "")
  };
  // Folded names, end to end, each mapped to the first place it appears.
  struct NameIndex {
    std::string folded;
    std::unordered_map<std::string_view, size_t> first;
    void Build(const std::vector<std::string_view>& names, const CodePageInfo& cp);
    size_t Find(std::string_view asked, const CodePageInfo& cp) const;  // npos when absent
  };
  struct Keys {
    std::vector<ProfileLine> lines;  // the key lines of the section, in order
    NameIndex index;
  };

  void AddSection(size_t begin, size_t body_begin, std::string_view name, bool has_header);
  size_t FindSection(std::string_view asked) const REQUIRES(mutex_);
  const Keys& KeysOf(size_t section) const REQUIRES(mutex_);

  std::string content_;
  const CodePageInfo* cp_;
  std::string_view bom_;
  std::vector<Section> sections_;  // every copy, in file order; [0] is section ""
  // The indexes are built on first use, by whichever reader comes first.
  mutable base::Mutex mutex_;
  mutable std::unique_ptr<NameIndex> section_index_ GUARDED_BY(mutex_);
  static constexpr size_t kNoMemo = static_cast<size_t>(-2);
  mutable std::string memo_name_ GUARDED_BY(mutex_);
  mutable size_t memo_ GUARDED_BY(mutex_) = kNoMemo;  // the section of memo_name_, or npos
  mutable std::vector<std::unique_ptr<Keys>> keys_ GUARDED_BY(mutex_);
};

}  // namespace platform

#endif  // KAVRO_PLATFORM_FILES_PROFILE_PARSE_H_
