// Fuzz target of the profile parser and write planner: any bytes, as a file and as writes, must
// give a defined result, and the planner must agree with a fresh read of what it produced.
//
// Input: one byte choosing the code page, then fields separated by NUL: the file's bytes, then
// groups of four (operation, section, key, value).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/fuzz_target.h"
#include "platform/files/codepage_info.h"
#include "platform/files/profile_edit.h"
#include "platform/files/profile_parse.h"

namespace {

using fuzzing::Check;
using platform::CodePageInfo;
using platform::ParsedProfile;
using platform::ProfileWrite;

const CodePageInfo& CodePageFor(uint8_t selector) {
  static const CodePageInfo kCodePages[] = {platform::DescribeCodePage("UTF-8"),
                                            platform::DescribeCodePage("CP936"),
                                            platform::DescribeCodePage("CP1252")};
  return kCodePages[selector % 3];
}

std::string WithoutLineBreaks(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != '\r' && c != '\n') out += c;
  }
  return out;
}

// A name that every file reads back as written: letters, digits and a few marks.
bool Plain(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '.' || c == '|';
    if (!ok) return false;
  }
  return true;
}

// Everything a read can see of a profile.
std::string Summary(const ParsedProfile& profile) {
  std::string out;
  std::vector<std::string_view> sections = profile.SectionNames();
  sections.insert(sections.begin(), std::string_view());
  for (std::string_view section : sections) {
    out += "[";
    out += section;
    out += "]\n";
    std::optional<std::vector<std::string_view>> keys = profile.KeyNames(section);
    Check(keys.has_value(), "a listed section is not found");
    for (std::string_view key : *keys) {
      std::optional<std::string_view> value = profile.Find(section, key);
      Check(value.has_value(), "a listed key is not found");
      out += key;
      out += "=";
      out += *value;
      out += "\n";
    }
  }
  return out;
}

bool Inside(std::string_view part, const std::string& whole) {
  return part.empty() ||
         (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const CodePageInfo& cp = CodePageFor(data[0]);
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::string_view> fields;
  for (size_t at = 0;;) {
    size_t nul = input.find('\0', at);
    fields.push_back(
        input.substr(at, nul == std::string_view::npos ? std::string_view::npos : nul - at));
    if (nul == std::string_view::npos) break;
    at = nul + 1;
  }

  std::vector<ProfileWrite> writes;
  for (size_t i = 1; i + 3 < fields.size() && writes.size() < 16; i += 4) {
    ProfileWrite write;
    write.section = WithoutLineBreaks(fields[i + 1]);
    const int op = fields[i].empty() ? 0 : static_cast<uint8_t>(fields[i][0]) % 3;
    if (op != 2) write.key = WithoutLineBreaks(fields[i + 2]);
    if (op == 0) write.value = WithoutLineBreaks(fields[i + 3]);
    writes.push_back(std::move(write));
  }

  auto base = std::make_shared<const ParsedProfile>(std::string(fields[0]), cp);
  for (const ProfileWrite& write : writes) {
    std::optional<std::string_view> value = base->Find(write.section, write.key.value_or(""));
    Check(!value || Inside(*value, base->content()), "a value outside the file");
    base->KeyNames(write.section);
  }
  Summary(*base);

  // The writes one by one, each on a fresh read of the bytes before.
  std::shared_ptr<const ParsedProfile> current = base;
  for (const ProfileWrite& write : writes) {
    std::shared_ptr<const ParsedProfile> planned = platform::ApplyProfileWrites(*current, {write});
    auto reread = std::make_shared<const ParsedProfile>(planned->content(), cp);
    Check(Summary(*planned) == Summary(*reread),
          "the planned file reads otherwise when read again");
    if (write.key && write.value && Plain(write.section) && Plain(*write.key)) {
      std::optional<std::string_view> value = reread->Find(write.section, *write.key);
      Check(value && *value == platform::TrimBlanks(*write.value, cp),
            "a write does not read back");
      if (*write.value == platform::TrimBlanks(*write.value, cp)) {
        Check(platform::ApplyProfileWrites(*reread, {write})->content() == reread->content(),
              "writing the value present changes the file");
      }
    }
    current = reread;
  }

  // The same writes as one batch.
  std::shared_ptr<const ParsedProfile> batch = platform::ApplyProfileWrites(*base, writes);
  Check(batch->content() == current->content(), "a batch differs from its writes one by one");
  return 0;
}
