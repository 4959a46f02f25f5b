/*
 * Parses the braced text form of a GUID. ParseGuid checks the length and the fixed punctuation
 * first, then reads the hex groups at known positions into the fields of com::GUID.
 */
#include "pagehost/guid_text.h"

#include <cstdint>

namespace pagehost {
namespace {

// Written out by hand so that the result does not depend on the locale; -1 marks a character that
// is no hex digit.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads `digits` hex digits at `pos`.
bool ReadHex(std::string_view text, size_t pos, size_t digits, uint64_t* value) {
  *value = 0;
  for (size_t i = 0; i < digits; ++i) {
    const int d = HexDigit(text[pos + i]);
    if (d < 0) return false;
    *value = *value * 16 + static_cast<uint64_t>(d);
  }
  return true;
}

}  // namespace

std::optional<com::GUID> ParseGuid(std::string_view text) {
  // {01234567-0123-0123-0123-0123456789AB}
  if (text.size() != 38 || text.front() != '{' || text.back() != '}' || text[9] != '-' ||
      text[14] != '-' || text[19] != '-' || text[24] != '-') {
    return std::nullopt;
  }
  com::GUID guid{};
  uint64_t v = 0;
  if (!ReadHex(text, 1, 8, &v)) return std::nullopt;
  guid.Data1 = static_cast<uint32_t>(v);
  if (!ReadHex(text, 10, 4, &v)) return std::nullopt;
  guid.Data2 = static_cast<uint16_t>(v);
  if (!ReadHex(text, 15, 4, &v)) return std::nullopt;
  guid.Data3 = static_cast<uint16_t>(v);
  // Data4 is filled byte by byte in written order. The first two bytes lie before the dash at 24,
  // hence the jump from 22 to 25; the last pair is at 35 and 36, just before the closing brace.
  static constexpr size_t kBytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (size_t i = 0; i < 8; ++i) {
    if (!ReadHex(text, kBytePos[i], 2, &v)) return std::nullopt;
    guid.Data4[i] = static_cast<uint8_t>(v);
  }
  return guid;
}

}  // namespace pagehost
