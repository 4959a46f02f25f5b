// Reading the INI format byte by byte: every program that reads one of these files (the FTP
// server among them) must find in it the sections, keys and values we find, whatever the code
// page, so each rule below is a rule about bytes.
#include "platform/files/profile_parse.h"

#include <algorithm>
#include <cstring>

#include "base/text.h"

namespace platform {
namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

uint32_t Offset(std::string_view inner, std::string_view outer) {
  return static_cast<uint32_t>(inner.data() - outer.data());
}

// Writes `name` folded to `folded`, which has room for name.size() bytes.
void FoldInto(char* folded, std::string_view name, const CodePageInfo& cp) {
  if (!cp.double_byte) {
    for (size_t i = 0; i < name.size(); ++i) folded[i] = Lower(name[i]);
    return;
  }
  for (size_t i = 0; i < name.size();) {
    size_t len = cp.CharLength(name, i);
    folded[i] = len == 1 ? Lower(name[i]) : name[i];
    if (len == 2) folded[i + 1] = name[i + 1];
    i += len;
  }
}

// Appends `name` folded to `out`.
void AppendFolded(std::string* out, std::string_view name, const CodePageInfo& cp) {
  const size_t at = out->size();
  out->resize(at + name.size());
  FoldInto(out->data() + at, name, cp);
}

}  // namespace

std::string_view ProfileLine::eol() const {
  switch (end) {
    case LineEnd::kCr:
      return "\r";
    case LineEnd::kLf:
      return "\n";
    case LineEnd::kCrLf:
      return "\r\n";
    case LineEnd::kNone:
      break;
  }
  return {};
}

std::string_view TrimBlanks(std::string_view s, const CodePageInfo& cp) {
  size_t begin = 0;
  while (begin < s.size() && IsBlank(s[begin])) ++begin;
  size_t end = s.size();
  if (!cp.double_byte) {
    while (end > begin && IsBlank(s[end - 1])) --end;
    return s.substr(begin, end - begin);
  }
  // Step from the front: the second byte of a character is never a blank of its own.
  end = begin;
  for (size_t i = begin; i < s.size();) {
    size_t len = cp.CharLength(s, i);
    if (len > 1 || !IsBlank(s[i])) end = i + len;
    i += len;
  }
  return s.substr(begin, end - begin);
}

std::string_view Unquote(std::string_view value, const CodePageInfo& cp) {
  if (value.size() < 2 || (value[0] != '"' && value[0] != '\'')) return value;
  if (cp.double_byte) {
    size_t last = 0;
    for (size_t i = 0; i < value.size(); i += cp.CharLength(value, i)) last = i;
    if (last != value.size() - 1) return value;  // ends inside a double-byte character
  }
  if (value.back() != value[0]) return value;
  return value.substr(1, value.size() - 2);
}

std::string FoldProfileName(std::string_view name, const CodePageInfo& cp) {
  std::string folded;
  AppendFolded(&folded, name, cp);
  return folded;
}

bool SameProfileName(std::string_view a, std::string_view b, const CodePageInfo& cp) {
  if (a.size() != b.size()) return false;
  if (!cp.double_byte) {
    // From the end: names such as the account sections differ in their last characters.
    for (size_t i = a.size(); i > 0; --i) {
      if (a[i - 1] != b[i - 1] && Lower(a[i - 1]) != Lower(b[i - 1])) return false;
    }
    return true;
  }
  for (size_t i = 0; i < a.size();) {
    size_t len = cp.CharLength(a, i);
    if (len == 1) {
      if (a[i] != b[i] && Lower(a[i]) != Lower(b[i])) return false;
    } else if (a[i] != b[i] || a[i + 1] != b[i + 1]) {
      return false;
    }
    i += len;
  }
  return true;
}

ProfileLine ClassifyLine(std::string_view text, LineEnd end, const CodePageInfo& cp) {
  ProfileLine line;
  line.text = text;
  line.end = end;
  size_t start = 0;
  while (start < text.size() && IsBlank(text[start])) ++start;
  if (start == text.size()) return line;  // blank

  if (text[start] == '[') {
    size_t close = kNone;
    if (!cp.double_byte) {
      size_t found = text.rfind(']');
      if (found != std::string_view::npos && found > start) close = found;
    } else {
      for (size_t i = start + 1; i < text.size(); i += cp.CharLength(text, i)) {
        if (text[i] == ']') close = i;
      }
    }
    if (close != kNone) {
      std::string_view name = TrimBlanks(text.substr(start + 1, close - start - 1), cp);
      line.kind = LineKind::kHeader;
      line.name_begin = Offset(name, text);
      line.name_size = static_cast<uint32_t>(name.size());
      return line;
    }
  }
  size_t equals = kNone;
  if (!cp.double_byte) {
    size_t found = text.find('=', start);
    if (found != std::string_view::npos) equals = found;
  } else {
    for (size_t i = start; i < text.size() && equals == kNone; i += cp.CharLength(text, i)) {
      if (text[i] == '=') equals = i;
    }
  }
  if (equals == kNone) {
    line.kind = LineKind::kOther;
    return line;
  }
  std::string_view name = TrimBlanks(text.substr(start, equals - start), cp);
  std::string_view value = TrimBlanks(text.substr(equals + 1), cp);
  line.kind = LineKind::kKey;
  line.name_begin = Offset(name, text);
  line.name_size = static_cast<uint32_t>(name.size());
  line.value_begin = Offset(value, text);
  line.value_size = static_cast<uint32_t>(value.size());
  return line;
}

namespace {

// Lines of a byte range, one after the other. Remembers where the next CR and the next LF are, so
// that a file using only one of them is still read in one pass.
class LineSplitter {
 public:
  explicit LineSplitter(std::string_view bytes)
      : bytes_(bytes), next_cr_(Find('\r', 0)), next_lf_(Find('\n', 0)) {}

  // The next line and where it starts; false at the end.
  bool Next(std::string_view* text, LineEnd* end, size_t* at) {
    const size_t n = bytes_.size();
    if (pos_ >= n) return false;
    if (next_cr_ < pos_) next_cr_ = Find('\r', pos_);
    if (next_lf_ < pos_) next_lf_ = Find('\n', pos_);
    const size_t stop = std::min(next_cr_, next_lf_);
    *at = pos_;
    *text = bytes_.substr(pos_, stop - pos_);
    if (stop == n) {
      *end = LineEnd::kNone;
      pos_ = n;
    } else if (bytes_[stop] == '\n') {
      *end = LineEnd::kLf;
      pos_ = stop + 1;
    } else if (stop + 1 < n && bytes_[stop + 1] == '\n') {
      *end = LineEnd::kCrLf;
      pos_ = stop + 2;
    } else {
      *end = LineEnd::kCr;
      pos_ = stop + 1;
    }
    return true;
  }

 private:
  size_t Find(char c, size_t from) const {
    if (from >= bytes_.size()) return bytes_.size();
    const void* found = std::memchr(bytes_.data() + from, c, bytes_.size() - from);
    return found == nullptr ? bytes_.size()
                            : static_cast<size_t>(static_cast<const char*>(found) - bytes_.data());
  }

  std::string_view bytes_;
  size_t pos_ = 0;
  size_t next_cr_;
  size_t next_lf_;
};

}  // namespace

void SplitLines(std::string_view bytes, const CodePageInfo& cp, std::vector<ProfileLine>* lines) {
  LineSplitter splitter(bytes);
  std::string_view text;
  LineEnd end;
  size_t at;
  while (splitter.Next(&text, &end, &at)) lines->push_back(ClassifyLine(text, end, cp));
}

ParsedProfile::ParsedProfile(std::string content, const CodePageInfo& cp)
    : content_(std::move(content)), cp_(&cp) {
  std::string_view body = content_;
  if (body.substr(0, base::kUtf8Bom.size()) == base::kUtf8Bom) {
    bom_ = body.substr(0, base::kUtf8Bom.size());
    body.remove_prefix(base::kUtf8Bom.size());
  }
  const size_t offset = bom_.size();
  // The lines before the first header form the section "", which always exists.
  sections_.push_back({offset, offset, content_.size(), {}, false});
  // Only a line whose first non-blank is '[' can be a header: jump from '[' to '[' rather than
  // from line to line, and look at the line around each.
  const size_t n = body.size();
  for (size_t pos = 0; pos < n;) {
    const void* hit = std::memchr(body.data() + pos, '[', n - pos);
    if (hit == nullptr) break;
    const size_t bracket = static_cast<size_t>(static_cast<const char*>(hit) - body.data());
    size_t at = bracket;
    while (at > 0 && IsBlank(body[at - 1])) --at;
    if (at > 0 && body[at - 1] != '\r' && body[at - 1] != '\n') {
      pos = bracket + 1;  // inside a line
      continue;
    }
    size_t stop = bracket;
    while (stop < n && body[stop] != '\r' && body[stop] != '\n') ++stop;
    LineEnd end = LineEnd::kNone;
    size_t next = stop;
    if (stop < n && body[stop] == '\n') {
      end = LineEnd::kLf;
      next = stop + 1;
    } else if (stop < n) {
      const bool crlf = stop + 1 < n && body[stop + 1] == '\n';
      end = crlf ? LineEnd::kCrLf : LineEnd::kCr;
      next = stop + (crlf ? 2 : 1);
    }
    pos = next;
    const std::string_view text = body.substr(at, stop - at);
    ProfileLine line = ClassifyLine(text, end, cp);
    if (line.kind != LineKind::kHeader) continue;
    const size_t begin = offset + at;
    sections_.back().end = begin;
    sections_.push_back({begin, offset + next, content_.size(), line.name(), true});
  }
  keys_.resize(sections_.size());
}

void ParsedProfile::NameIndex::Build(const std::vector<std::string_view>& names,
                                     const CodePageInfo& cp) {
  size_t size = 0;
  for (std::string_view name : names) size += name.size();
  folded.reserve(size);  // the views below must not move
  first.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    const size_t at = folded.size();
    AppendFolded(&folded, names[i], cp);
    first.emplace(std::string_view(folded).substr(at, names[i].size()), i);
  }
}

size_t ParsedProfile::NameIndex::Find(std::string_view asked, const CodePageInfo& cp) const {
  std::string_view name = TrimBlanks(asked, cp);
  // Names asked for are short: fold them on the stack rather than in a new string.
  char small[128];
  if (name.size() > sizeof small) {
    auto it = first.find(FoldProfileName(name, cp));
    return it == first.end() ? kNone : it->second;
  }
  FoldInto(small, name, cp);
  auto it = first.find(std::string_view(small, name.size()));
  return it == first.end() ? kNone : it->second;
}

size_t ParsedProfile::FindSection(std::string_view asked) const {
  // A slot search asks for one section again and again: remember the last answer. The first
  // question is answered by a scan; the index of all names is made only when the names vary.
  std::string_view name = TrimBlanks(asked, *cp_);
  if (memo_ != kNoMemo && SameProfileName(memo_name_, name, *cp_)) return memo_;
  size_t found = kNone;
  if (!section_index_ && memo_ == kNoMemo) {
    for (size_t s = 0; s < sections_.size() && found == kNone; ++s) {
      if (SameProfileName(sections_[s].name, name, *cp_)) found = s;
    }
  } else {
    if (!section_index_) {
      std::vector<std::string_view> names;
      names.reserve(sections_.size());
      for (const Section& section : sections_) names.push_back(section.name);
      section_index_ = std::make_unique<NameIndex>();
      section_index_->Build(names, *cp_);
    }
    found = section_index_->Find(name, *cp_);
  }
  memo_name_ = name;
  memo_ = found;
  return found;
}

const ParsedProfile::Keys& ParsedProfile::KeysOf(size_t section) const {
  std::unique_ptr<Keys>& keys = keys_[section];
  if (!keys) {
    const Section& s = sections_[section];
    std::vector<ProfileLine> lines;
    SplitLines(std::string_view(content_).substr(s.body_begin, s.end - s.body_begin), *cp_, &lines);
    keys = std::make_unique<Keys>();
    std::vector<std::string_view> names;
    for (const ProfileLine& line : lines) {
      if (line.kind != LineKind::kKey) continue;
      keys->lines.push_back(line);
      names.push_back(line.name());
    }
    keys->index.Build(names, *cp_);
  }
  return *keys;
}

std::optional<std::string_view> ParsedProfile::Find(std::string_view section,
                                                    std::string_view key) const {
  base::MutexLock lock(mutex_);
  const size_t s = FindSection(section);
  if (s == kNone) return std::nullopt;
  const Keys& keys = KeysOf(s);
  const size_t k = keys.index.Find(key, *cp_);
  if (k == kNone) return std::nullopt;
  return keys.lines[k].value();
}

std::vector<std::string_view> ParsedProfile::SectionNames() const {
  base::MutexLock lock(mutex_);
  std::vector<std::string_view> names;
  for (size_t s = 1; s < sections_.size(); ++s) {
    if (!sections_[s].name.empty() && FindSection(sections_[s].name) == s) {
      names.push_back(sections_[s].name);
    }
  }
  return names;
}

std::optional<std::vector<std::string_view>> ParsedProfile::KeyNames(
    std::string_view section) const {
  base::MutexLock lock(mutex_);
  const size_t s = FindSection(section);
  if (s == kNone) return std::nullopt;
  const Keys& keys = KeysOf(s);
  std::vector<std::string_view> names;
  names.reserve(keys.lines.size());
  for (const ProfileLine& line : keys.lines) names.push_back(line.name());
  return names;
}

}  // namespace platform
