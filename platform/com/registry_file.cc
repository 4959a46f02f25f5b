/*
 * Builds registry key paths, converts GUIDs to and from their braced text, and follows a ProgID to
 * the library registered for its class. The lookup makes up to two reads through the caller's
 * function: the first yields the class id as text, which is parsed and then written afresh to name
 * the second key. Nothing is cached, so each lookup sees what the reader returns at that moment.
 */
#include "platform/com/registry_file.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/error.h"
#include "platform/com/com_call.h"

namespace com {
namespace {

constexpr char kClassesRoot[] = "HKEY_CLASSES_ROOT\\";

}  // namespace

std::string RegistryFile() {
  const char* path = std::getenv("KAVRO_REGISTRY");
  // A variable that is set but empty counts as unset.
  return path != nullptr && *path != '\0' ? path : "/etc/kavro/registry.ini";
}

std::string GuidText(const GUID& guid) {
  // The text takes 38 characters and its terminator, so it fits whole.
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
  return text;
}

std::optional<GUID> ParseGuid(std::string_view text) {
  static constexpr std::string_view kShape = "{________-____-____-____-____________}";
  if (text.size() != kShape.size()) return std::nullopt;
  uint8_t bytes[16] = {};
  size_t nibble = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (kShape[i] != '_') {
      if (text[i] != kShape[i]) return std::nullopt;
      continue;
    }
    uint8_t digit = 0;  // a hex digit of either case
    // The range is one character long, so a sign, blank or second digit cannot slip in.
    if (std::from_chars(&text[i], &text[i] + 1, digit, 16).ec != std::errc()) return std::nullopt;
    // The high nibble comes first: for "8C" the byte is 0x08, then 0x08 << 4 | 0x0C = 0x8C.
    bytes[nibble / 2] = static_cast<uint8_t>(bytes[nibble / 2] << 4 | digit);
    ++nibble;
  }
  GUID guid{};
  // The text gives the numbers most significant byte first; shifts build them the same on any byte
  // order, while Data4 is plain bytes and is copied.
  guid.Data1 = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
               static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
  guid.Data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
  guid.Data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
  std::memcpy(guid.Data4, bytes + 8, 8);
  return guid;
}

std::string ProgIdClassKey(std::string_view progid) {
  return kClassesRoot + std::string(progid) + "\\CLSID";
}

// The parentheses make a std::string first, since two character arrays cannot be added.
std::string ClassKey(const CLSID& clsid) { return kClassesRoot + ("CLSID\\" + GuidText(clsid)); }

std::string InprocServerKey(const CLSID& clsid) { return ClassKey(clsid) + "\\InprocServer32"; }

std::string TypeLibKey(const GUID& libid, std::string_view version) {
  return kClassesRoot + ("TypeLib\\" + GuidText(libid) + "\\") + std::string(version);
}

std::string InterfaceKey(const IID& iid) { return kClassesRoot + ("Interface\\" + GuidText(iid)); }

InprocServer FindInprocServer(std::string_view progid, const ReadDefaultValue& read,
                              std::string_view registry) {
  const std::string name(progid);
  const std::string where(registry);
  const std::string clsid_text = read(ProgIdClassKey(progid));
  if (clsid_text.empty()) {
    throw base::Error(kCannotCreateObject, "class " + name + " is not registered in " + where);
  }
  const std::optional<CLSID> clsid = ParseGuid(clsid_text);
  if (!clsid) {
    throw base::Error(kCannotCreateObject, "malformed class id for " + name + " in " + where);
  }
  // The key comes from the parsed id, so a class id stored in lower case still leads to the
  // upper-case key.
  InprocServer server{*clsid, read(InprocServerKey(*clsid))};
  if (server.library.empty()) {
    throw base::Error(kCannotCreateObject,
                      "class " + name + " " + clsid_text + " has no in-process server in " + where);
  }
  return server;
}

}  // namespace com
