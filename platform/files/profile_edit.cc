// Planning writes: the bytes a file has after a list of writes, every other byte kept.
#include "platform/files/profile_edit.h"

#include <cstring>
#include <deque>

#include "base/text.h"

namespace platform {
namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

}  // namespace

// A file being edited, section by section: a section that no write touches stays a range of the
// original bytes; one that a write touches is split into lines. Every line is classified as a
// fresh read of the bytes would classify it, and sections are split or joined where a changed
// line starts or stops reading as a header, so that a batch of writes ends where the same writes
// one by one, each reading the file again, would.
class ProfileDocument {
 public:
  explicit ProfileDocument(const ParsedProfile& base) : cp_(base.code_page()), bom_(base.bom_) {
    std::string_view content = base.content();
    sections_.reserve(base.sections_.size() + 2);
    for (const ParsedProfile::Section& s : base.sections_) {
      Section section;
      section.has_header = s.has_header;
      section.bytes = content.substr(s.begin, s.end - s.begin);
      section.header_size = s.body_begin - s.begin;
      section.name = s.name;
      sections_.push_back(std::move(section));
    }
  }

  void Apply(const ProfileWrite& write) {
    if (!write.key) {
      DeleteSection(write.section);
    } else if (!write.value) {
      DeleteKey(write.section, *write.key);
    } else {
      Set(write.section, *write.key, *write.value);
    }
    AbsorbByteOrderMark();
  }

  std::shared_ptr<const ParsedProfile> Finish() const {
    std::shared_ptr<ParsedProfile> result(new ParsedProfile(cp_));
    size_t size = bom_.size();
    for (const Section& section : sections_) {
      if (!section.expanded) size += section.bytes.size();
      for (const ProfileLine& line : section.lines) size += line.text.size() + line.eol().size();
    }
    std::string& content = result->content_;
    content.reserve(size);  // the views below point into it: it must not move
    const char* const out = content.data();
    size_t pos = 0;
    auto put = [&](std::string_view bytes) {
      if (!bytes.empty()) content.append(bytes);
      pos += bytes.size();
    };
    put(bom_);
    result->bom_ = std::string_view(out, bom_.size());
    result->sections_.reserve(sections_.size());
    for (const Section& section : sections_) {
      const size_t begin = pos;
      size_t body_begin = begin;
      std::string_view name;
      if (!section.expanded) {
        put(section.bytes);
        body_begin = begin + section.header_size;
        if (section.has_header) {
          name = std::string_view(out + begin + (section.name.data() - section.bytes.data()),
                                  section.name.size());
        }
      } else {
        for (size_t i = 0; i < section.lines.size(); ++i) {
          const ProfileLine& line = section.lines[i];
          if (i == 0 && section.has_header) {
            name = std::string_view(out + pos + line.name_begin, line.name_size);
          }
          put(line.text);
          put(line.eol());
          if (i == 0 && section.has_header) body_begin = pos;
        }
      }
      result->sections_.push_back({begin, body_begin, pos, name, section.has_header});
    }
    {
      // Not yet shared with any reader, but the indexes are only ever touched with the lock held.
      base::MutexLock lock(result->mutex_);
      result->keys_.resize(result->sections_.size());
    }
    return result;
  }

 private:
  struct Section {
    bool has_header = false;  // false only for section ""
    bool expanded = false;
    std::string_view bytes;          // not expanded: the section's bytes, header line included
    size_t header_size = 0;          // not expanded: bytes of the header line and its break
    std::vector<ProfileLine> lines;  // expanded: the header line (if any) first
    std::string_view name;
  };

  void Expand(size_t s) {
    Section& section = sections_[s];
    if (section.expanded) return;
    SplitLines(section.bytes, cp_, &section.lines);
    section.expanded = true;
    section.bytes = {};
  }

  size_t FindSection(std::string_view asked) {
    std::string_view name = TrimBlanks(asked, cp_);
    if (name.empty()) return 0;
    if (memo_ != kNone && SameProfileName(memo_name_, name, cp_)) return memo_;
    for (size_t s = 1; s < sections_.size(); ++s) {
      if (SameProfileName(sections_[s].name, name, cp_)) {
        Remember(name, s);
        return s;
      }
    }
    return kNone;
  }

  // The section last found, so that the writes of one account do not each search the file.
  void Remember(std::string_view name, size_t s) {
    memo_name_ = name;
    memo_ = s;
  }

  size_t FindKey(const Section& section, std::string_view asked) const {
    std::string_view key = TrimBlanks(asked, cp_);
    for (size_t i = 0; i < section.lines.size(); ++i) {
      const ProfileLine& line = section.lines[i];
      if (line.kind == LineKind::kKey && SameProfileName(line.name(), key, cp_)) return i;
    }
    return kNone;
  }

  ProfileLine MakeLine(std::string text) {
    return ClassifyLine(owned_.emplace_back(std::move(text)), LineEnd::kCrLf, cp_);
  }

  static std::string KeyLine(std::string_view key, std::string_view value) {
    std::string text;
    text.reserve(key.size() + 1 + value.size());
    text += key;
    text += '=';
    text += value;
    return text;
  }

  // Splits and joins sections after a change to the lines of section `s`: a line inside it that
  // now reads as a header starts a section of its own; a first line that no longer reads as a
  // header joins its lines to the section before.
  void Regroup(size_t s) {
    memo_ = kNone;
    if (sections_[s].has_header &&
        (sections_[s].lines.empty() || sections_[s].lines[0].kind != LineKind::kHeader)) {
      Expand(s - 1);
      std::vector<ProfileLine> moved = std::move(sections_[s].lines);
      sections_.erase(sections_.begin() + static_cast<ptrdiff_t>(s));
      --s;
      sections_[s].lines.insert(sections_[s].lines.end(), moved.begin(), moved.end());
    }
    std::vector<ProfileLine>& lines = sections_[s].lines;
    for (size_t i = sections_[s].has_header ? 1 : 0; i < lines.size(); ++i) {
      if (lines[i].kind != LineKind::kHeader) continue;
      Section tail;
      tail.has_header = true;
      tail.expanded = true;
      tail.lines.assign(lines.begin() + static_cast<ptrdiff_t>(i), lines.end());
      tail.name = tail.lines[0].name();
      lines.resize(i);
      sections_.insert(sections_.begin() + static_cast<ptrdiff_t>(s + 1), std::move(tail));
      Regroup(s + 1);
      break;
    }
    if (sections_[s].has_header) sections_[s].name = sections_[s].lines[0].name();
  }

  // The last section with any bytes, or kNone for an empty file.
  size_t LastNonEmptySection() const {
    for (size_t s = sections_.size(); s > 0; --s) {
      const Section& section = sections_[s - 1];
      if (section.expanded ? !section.lines.empty() : !section.bytes.empty()) return s - 1;
    }
    return kNone;
  }

  void Set(std::string_view section, std::string_view key, std::string_view value) {
    const size_t s = FindSection(section);
    if (s == kNone) {
      AppendSection(TrimBlanks(section, cp_), TrimBlanks(key, cp_), value);
      return;
    }
    Expand(s);
    std::vector<ProfileLine>& lines = sections_[s].lines;
    const size_t at = FindKey(sections_[s], key);
    if (at != kNone) {
      if (lines[at].value() == value) return;
      const LineEnd end = lines[at].end;
      lines[at] = MakeLine(KeyLine(lines[at].name(), value));
      lines[at].end = end;
      if (lines[at].kind == LineKind::kHeader) Regroup(s);
      return;
    }
    size_t after = 0;
    for (size_t i = lines.size(); i > 0; --i) {
      if (lines[i - 1].kind != LineKind::kBlank) {
        after = i;
        break;
      }
    }
    // A file that does not end with a line break gets one before the added line.
    if (after > 0 && lines[after - 1].end == LineEnd::kNone) lines[after - 1].end = LineEnd::kCrLf;
    lines.insert(lines.begin() + static_cast<ptrdiff_t>(after),
                 MakeLine(KeyLine(TrimBlanks(key, cp_), value)));
    if (lines[after].kind == LineKind::kHeader) Regroup(s);
  }

  void AppendSection(std::string_view name, std::string_view key, std::string_view value) {
    const size_t last = LastNonEmptySection();
    if (last != kNone) {
      Expand(last);
      ProfileLine& line = sections_[last].lines.back();
      if (line.end == LineEnd::kNone) line.end = LineEnd::kCrLf;
    }
    Section added;
    added.has_header = true;
    added.expanded = true;
    added.lines.push_back(MakeLine("[" + std::string(name) + "]"));
    added.lines.push_back(MakeLine(KeyLine(key, value)));
    added.name = added.lines[0].name();
    sections_.push_back(std::move(added));
    const size_t s = sections_.size() - 1;
    const std::vector<ProfileLine>& lines = sections_[s].lines;
    if (lines[0].kind == LineKind::kHeader && lines[1].kind != LineKind::kHeader &&
        SameProfileName(lines[0].name(), name, cp_)) {
      // Nothing before it has the name, so this is the section's first copy.
      Remember(name, s);
    } else {
      Regroup(s);
    }
  }

  void DeleteKey(std::string_view section, std::string_view key) {
    const size_t s = FindSection(section);
    if (s == kNone) return;
    Expand(s);
    const size_t at = FindKey(sections_[s], key);
    if (at == kNone) return;
    std::vector<ProfileLine>& lines = sections_[s].lines;
    lines.erase(lines.begin() + static_cast<ptrdiff_t>(at));
    // Read back, a CR that now meets an empty LF-ended line forms one CR LF break with it.
    if (at > 0 && at < lines.size() && lines[at - 1].end == LineEnd::kCr &&
        lines[at].text.empty() && lines[at].end == LineEnd::kLf) {
      lines[at - 1].end = LineEnd::kCrLf;
      lines.erase(lines.begin() + static_cast<ptrdiff_t>(at));
    }
  }

  void DeleteSection(std::string_view section) {
    const size_t s = FindSection(section);
    if (s == kNone) return;
    memo_ = kNone;
    if (s == 0) {
      sections_[0] = Section();
      sections_[0].expanded = true;
    } else {
      sections_.erase(sections_.begin() + static_cast<ptrdiff_t>(s));
    }
  }

  // Read back, a file that now starts with the byte-order mark's bytes takes them as the mark.
  // Only the section "" can start the file with them: a header line starts with '['.
  void AbsorbByteOrderMark() {
    Section& first = sections_[0];
    if (!bom_.empty() || !first.expanded || first.lines.empty() ||
        first.lines[0].text.substr(0, base::kUtf8Bom.size()) != base::kUtf8Bom) {
      return;
    }
    bom_ = base::kUtf8Bom;
    ProfileLine& line = first.lines[0];
    line = ClassifyLine(line.text.substr(base::kUtf8Bom.size()), line.end, cp_);
    // A file that ends with the mark has no line after it: nothing is left for a later write to
    // end with a line break.
    if (line.text.empty() && line.end == LineEnd::kNone) {
      first.lines.erase(first.lines.begin());
      return;
    }
    if (line.kind == LineKind::kHeader) Regroup(0);
  }

  const CodePageInfo& cp_;
  std::string_view bom_;
  std::vector<Section> sections_;  // [0] is section "", the lines before the first header
  std::deque<std::string> owned_;  // text of made lines; a deque keeps their addresses
  std::string memo_name_;
  size_t memo_ = kNone;
};

std::shared_ptr<const ParsedProfile> ApplyProfileWrites(const ParsedProfile& base,
                                                        const std::vector<ProfileWrite>& writes) {
  ProfileDocument document(base);
  for (const ProfileWrite& write : writes) document.Apply(write);
  return document.Finish();
}

}  // namespace platform
