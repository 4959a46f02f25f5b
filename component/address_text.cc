#include "component/address_text.h"

namespace component {

namespace {

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The byte offset just after the first `count` characters of `text` (its size when shorter).
size_t OffsetAfterCharacters(const std::string& text, size_t count) {
  size_t i = 0;
  while (i < text.size() && count > 0) {
    ++i;
    while (i < text.size() && IsContinuationByte(text[i])) ++i;
    --count;
  }
  return i;
}

// The number of characters in the first `bytes` bytes of `text`.
size_t CharactersBefore(const std::string& text, size_t bytes) {
  size_t count = 0;
  for (size_t i = 0; i < bytes; ++i) {
    if (!IsContinuationByte(text[i])) ++count;
  }
  return count;
}

}  // namespace

std::string WithTrailingSlash(const std::string& base) {
  if (!base.empty() && base.back() == '/') return base;
  return base + "/";
}

bool CredentialsWanted(const base::Value& credential_switch) {
  return !credential_switch.IsNull() && !credential_switch.ToText().empty();
}

std::string SpliceCredentials(const std::string& base, const base::Value& name,
                              const base::Value& password) {
  const std::string credentials = base::Join({name, ":", password, "@"});
  const size_t colon = base.find(':');
  const size_t colon_position = colon == std::string::npos ? 0 : CharactersBefore(base, colon) + 1;
  const size_t cut = OffsetAfterCharacters(base, colon_position + 2);
  return base.substr(0, cut) + credentials + base.substr(cut);
}

}  // namespace component
