// The profile-string functions over files on disk: reads from the cache of parsed files, writes
// as one durable replacement of the file.
#include "platform/files/profile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "base/error.h"
#include "base/text.h"
#include "platform/files/atomic_file.h"
#include "platform/files/codepage.h"
#include "platform/files/codepage_info.h"
#include "platform/files/file_path.h"
#include "platform/files/folder_lock.h"
#include "platform/files/profile_cache.h"
#include "platform/files/profile_edit.h"
#include "platform/files/profile_parse.h"

namespace platform {
namespace {

unsigned long CopyOut(std::string_view text, char* buffer, unsigned long size,
                      const CodePageInfo& cp) {
  size_t n = cp.CutPoint(text, size - 1);
  if (n > 0) std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<unsigned long>(n);
}

// A list of names, each ended by a null and the list by one more; one that does not fit is cut
// and followed by two nulls.
unsigned long CopyNames(const std::vector<std::string_view>& names, char* buffer,
                        unsigned long size) {
  std::string list;
  for (std::string_view name : names) {
    list += name;
    list += '\0';
  }
  if (list.size() + 1 <= size) {
    std::memcpy(buffer, list.data(), list.size());
    buffer[list.size()] = '\0';
    return static_cast<unsigned long>(list.size());
  }
  if (size < 2) {
    buffer[0] = '\0';
    return 0;
  }
  std::memcpy(buffer, list.data(), size - 2);
  buffer[size - 2] = '\0';
  buffer[size - 1] = '\0';
  return size - 2;
}

// The default as a read gives it back: trailing blanks cut, leading ones kept, as the system's own
// function does on Windows, so that the same calling code gets the same text on both systems.
std::string_view DefaultText(const char* default_value, const CodePageInfo& cp) {
  if (default_value == nullptr) return {};
  std::string_view text = default_value;
  std::string_view trimmed = TrimBlanks(text, cp);
  if (trimmed.empty()) return {};
  return text.substr(0, static_cast<size_t>(trimmed.data() - text.data()) + trimmed.size());
}

bool HasLineBreakOrNull(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The line a write of `key` with `value` leaves in the file would be taken for a section header
// when read again ("[B]=1" reads as the header of section B), also once a byte-order mark at the
// very start of the file is taken off it.
bool ReadsAsHeader(std::string_view key, std::string_view value, const CodePageInfo& cp) {
  std::string line(TrimBlanks(key, cp));
  line += '=';
  line += value;
  std::string_view text = line;
  if (ClassifyLine(text, LineEnd::kCrLf, cp).kind == LineKind::kHeader) return true;
  return text.substr(0, base::kUtf8Bom.size()) == base::kUtf8Bom &&
         ClassifyLine(text.substr(base::kUtf8Bom.size()), LineEnd::kCrLf, cp).kind ==
             LineKind::kHeader;
}

// Why a write would add lines the caller never asked for, or nullptr when it would not.
const char* Refusal(const ProfileWrite& write, const CodePageInfo& cp) {
  if (HasLineBreakOrNull(write.section) || (write.key && HasLineBreakOrNull(*write.key)) ||
      (write.value && HasLineBreakOrNull(*write.value))) {
    return "a section, key or value holds a line break or a null character";
  }
  if (write.key && write.value && ReadsAsHeader(*write.key, *write.value, cp)) {
    return "a key line would read back as a section header";
  }
  return nullptr;
}

// A file in UTF-16 (or UTF-32), told by its byte-order mark: lines of 8-bit text added to it would
// be garbage to whoever reads it.
bool IsWideText(std::string_view content) {
  return content.substr(0, 2) == "\xFF\xFE" || content.substr(0, 2) == "\xFE\xFF";
}

// Why the latest failed write of this thread failed, in storage that needs no destroying: a
// thread-local object with a destructor is not safe in the Windows build (MinGW's thread-local
// storage frees its memory before the destructor runs). A description longer than the buffer is
// cut at a character's start.
constexpr size_t kLongestWriteError = 1024;
thread_local bool has_write_error = false;
thread_local long write_error_number = 0;
thread_local char write_error_text[kLongestWriteError] = {};

// Records why a write failed, sets errno, and gives the write's result.
int Failed(const base::Error& error) {
  const std::string description = error.description();
  size_t length = std::min(description.size(), kLongestWriteError - 1);
  while (length > 0 && length < description.size() &&
         (static_cast<unsigned char>(description[length]) & 0xC0) == 0x80) {
    --length;
  }
  description.copy(write_error_text, length);
  write_error_text[length] = '\0';
  write_error_number = error.number();
  has_write_error = true;
  errno = static_cast<int>(error.number());
  return 0;
}

int Refused(int number, const std::string& file, const char* why) {
  return Failed(base::Error(number, "cannot write " + file + ": " + why));
}

// The parsed file a read answers from: null when there is none, and also when it cannot be read,
// so that the read gives its default as for a missing file (ProfileReadError tells the two apart).
std::shared_ptr<const ParsedProfile> ProfileForRead(const char* file) {
  if (file == nullptr) return nullptr;
  try {
    return LoadProfile(file, Confirm::kByWatchOrStatus);
  } catch (const base::Error&) {
    return nullptr;
  }
}

ProfileWrite ToAnsiWrite(const ProfileWrite& write) {
  ProfileWrite ansi;
  ansi.section = ToAnsi(write.section);
  if (write.key) ansi.key = ToAnsi(*write.key);
  if (write.value) ansi.value = ToAnsi(*write.value);
  return ansi;
}

// A read of `profile` (null: no file, or none that can be read), as GetPrivateProfileStringA
// answers it.
unsigned long ReadFrom(const std::shared_ptr<const ParsedProfile>& profile, const char* section,
                       const char* key, const char* default_value, char* buffer,
                       unsigned long size) {
  const CodePageInfo& cp = CurrentCodePage();
  if (section == nullptr) {
    return CopyNames(profile == nullptr ? std::vector<std::string_view>() : profile->SectionNames(),
                     buffer, size);
  }
  if (profile == nullptr) return CopyOut(DefaultText(default_value, cp), buffer, size, cp);
  if (key == nullptr) {
    // A missing section lists as the default, as a missing key reads; comment lines are keys to
    // a read by name but are left out of a list.
    std::optional<std::vector<std::string_view>> keys = profile->KeyNames(section);
    if (!keys) return CopyOut(DefaultText(default_value, cp), buffer, size, cp);
    std::erase_if(*keys, [](std::string_view name) { return name.substr(0, 1) == ";"; });
    return CopyNames(*keys, buffer, size);
  }
  std::optional<std::string_view> value = profile->Find(section, key);
  if (!value) return CopyOut(DefaultText(default_value, cp), buffer, size, cp);
  return CopyOut(Unquote(*value, cp), buffer, size, cp);
}

std::shared_ptr<const ParsedProfile> ProfileForRead(const FileBelow& file) {
  try {
    return LoadProfile(file);
  } catch (const base::Error&) {
    return nullptr;
  }
}

// What a batch write needs of its file, for a plain path and for a file below a folder.
struct PlainFile {
  const std::string& path;
  std::string Label() const { return path; }
  std::string HoldingFolder() const { return FolderOfPath(path); }
  FolderLock Lock() const { return FolderLock(path); }
  std::shared_ptr<const ParsedProfile> Load() const {
    return LoadProfile(path.c_str(), Confirm::kByStatus);
  }
  std::optional<base::Error> Replace(std::string_view bytes, FileVersion* written) const {
    return TryReplaceFile(path, bytes, written);
  }
  void Store(const FileVersion& written, std::shared_ptr<const ParsedProfile> profile) const {
    StoreProfile(path, written, std::move(profile));
  }
  void Forget() const { ForgetProfile(path); }
};

struct BelowFile {
  const FileBelow& file;
  std::string Label() const { return file.Label(); }
  std::string HoldingFolder() const { return file.HoldingFolder(); }
  FolderLock Lock() const { return FolderLock(file, kWaitWithoutEnd); }
  std::shared_ptr<const ParsedProfile> Load() const { return LoadProfile(file); }
  std::optional<base::Error> Replace(std::string_view bytes, FileVersion* written) const {
    return TryReplaceFile(file, bytes, written);
  }
  void Store(const FileVersion& written, std::shared_ptr<const ParsedProfile> profile) const {
    StoreProfile(file, written, std::move(profile));
  }
  void Forget() const { ForgetProfile(file); }
};

// Applies `writes` to the file as one replacement, under its folder's lock.
template <typename File>
int WriteBatch(const std::vector<ProfileWrite>& writes, const File& file) {
  const CodePageInfo& cp = CurrentCodePage();
  for (const ProfileWrite& write : writes) {
    if (const char* why = Refusal(write, cp)) return Refused(EINVAL, file.Label(), why);
  }
  // Held from the re-read to the rename, so that no writer, in this process or another, builds
  // on a copy that another has just replaced.
  const FolderLock lock = file.Lock();
  if (const std::optional<base::Error>& failure = lock.failure()) {
    const auto number = static_cast<int>(failure->number());
    // A lock not granted, or a link on the way, says so in its own words.
    if (number == ETIMEDOUT || number == ECANCELED || number == ELOOP || number == ENOTDIR) {
      return Failed(*failure);
    }
    return Failed(base::SystemError("cannot write in " + file.HoldingFolder(), number));
  }
  std::shared_ptr<const ParsedProfile> before;
  try {
    before = file.Load();
  } catch (const base::Error& failure) {
    return Failed(failure);
  }
  const bool exists = before != nullptr;
  if (!exists) before = std::make_shared<const ParsedProfile>(std::string(), cp);
  if (IsWideText(before->content())) {
    return Refused(EILSEQ, file.Label(), "it holds UTF-16 text, which 8-bit lines would corrupt");
  }
  std::shared_ptr<const ParsedProfile> after = ApplyProfileWrites(*before, writes);
  if (after->content() == before->content() && (exists || after->content().empty())) return 1;

  FileVersion written;
  if (std::optional<base::Error> failure = file.Replace(after->content(), &written)) {
    file.Forget();
    return Failed(*failure);
  }
  file.Store(written, std::move(after));
  return 1;
}

}  // namespace

unsigned long GetPrivateProfileStringA(const char* section, const char* key,
                                       const char* default_value, char* buffer, unsigned long size,
                                       const char* file) {
  if (buffer == nullptr || size == 0) return 0;
  return ReadFrom(ProfileForRead(file), section, key, default_value, buffer, size);
}

unsigned long GetPrivateProfileStringA(const char* section, const char* key,
                                       const char* default_value, char* buffer, unsigned long size,
                                       const FileBelow& file) {
  if (buffer == nullptr || size == 0) return 0;
  return ReadFrom(ProfileForRead(file), section, key, default_value, buffer, size);
}

std::optional<base::Error> ProfileReadError(const char* file) {
  try {
    LoadProfile(file, Confirm::kByWatchOrStatus);
  } catch (const base::Error& failure) {
    return failure;
  }
  return std::nullopt;
}

int WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                               const char* file) {
  if (section == nullptr) {
    // All three null asks for cached writes to be flushed; ours are written through, so there is
    // nothing to do.
    if (key == nullptr && value == nullptr && file != nullptr) return 1;
    return Refused(EINVAL, file == nullptr ? "a profile file" : file, "no section is named");
  }
  ProfileWrite write;
  write.section = section;
  if (key != nullptr) write.key = key;
  if (key != nullptr && value != nullptr) write.value = value;
  return WritePrivateProfileBatchA({write}, file);
}

int WritePrivateProfileBatchA(const std::vector<ProfileWrite>& writes, const char* file) {
  if (file == nullptr || *file == '\0') {
    return Refused(EINVAL, "a profile file", "no file is named");
  }
  const std::string path = file;
  return WriteBatch(writes, PlainFile{path});
}

int WritePrivateProfileBatchA(const std::vector<ProfileWrite>& writes, const FileBelow& file) {
  return WriteBatch(writes, BelowFile{file});
}

base::Error LastProfileWriteError() {
  if (has_write_error) return base::Error(write_error_number, write_error_text);
  return base::Error(EIO, "cannot write a profile file");
}

std::string GetProfileText(const std::string& section, const std::string& key,
                           const std::string& default_value, const std::string& file,
                           unsigned long size) {
  if (size == 0) return {};
  // Plain ASCII is the same in every code page that holds ASCII: no conversion needed.
  const CodePageInfo& cp = CurrentCodePage();
  const bool as_is = cp.ascii_identity && base::IsAscii(section) && base::IsAscii(key) &&
                     base::IsAscii(default_value);
  const std::string ansi_section = as_is ? std::string() : ToAnsi(section);
  const std::string ansi_key = as_is ? std::string() : ToAnsi(key);
  const std::string ansi_default = as_is ? std::string() : ToAnsi(default_value);
  char small[512];
  std::string large(size > sizeof small ? size : 0, '\0');
  char* buffer = size > sizeof small ? large.data() : small;
  unsigned long n = GetPrivateProfileStringA(
      (as_is ? section : ansi_section).c_str(), (as_is ? key : ansi_key).c_str(),
      (as_is ? default_value : ansi_default).c_str(), buffer, size, file.c_str());
  std::string_view copied(buffer, n);
  if (cp.ascii_identity && base::IsAscii(copied)) return std::string(copied);
  return FromAnsi(copied);
}

int WriteProfileText(const std::string& section, const std::optional<std::string>& key,
                     const std::optional<std::string>& value, const std::string& file) {
  return WriteProfileBatchText({ProfileWrite{section, key, value}}, file);
}

int WriteProfileBatchText(const std::vector<ProfileWrite>& writes, const std::string& file) {
  std::vector<ProfileWrite> ansi;
  ansi.reserve(writes.size());
  for (const ProfileWrite& write : writes) ansi.push_back(ToAnsiWrite(write));
  return WritePrivateProfileBatchA(ansi, file.c_str());
}

}  // namespace platform
