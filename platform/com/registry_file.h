// The registry file: where, on Linux, an in-process server registers itself and a host finds it,
// in place of the system registry. An INI file, one section per registry key named by its full
// path ("HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32"), a key's default value under the name "@",
// read and written with the profile functions. Here is what both sides must agree on: where the
// file is, how the keys are named, how a GUID is written, and the way from a ProgID to the
// library. The reading and writing are the caller's, so that this module needs no file layer of
// its own. Plain functions: safe from any thread.
#ifndef KAVRO_PLATFORM_COM_REGISTRY_FILE_H_
#define KAVRO_PLATFORM_COM_REGISTRY_FILE_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/com.h"

namespace com {

// $KAVRO_REGISTRY, or /etc/kavro/registry.ini.
std::string RegistryFile();

// The name under which a key's default value is stored.
inline constexpr char kDefaultValueName[] = "@";

// A GUID as the registry writes it: "{8C6F07B8-01F6-45F1-A2C5-E780E3CAA3FE}", upper case.
std::string GuidText(const GUID& guid);
// That form with hex digits of either case, braces required; nullopt for anything else.
std::optional<GUID> ParseGuid(std::string_view text);

// The keys of a registration, each under HKEY_CLASSES_ROOT, and what their default values hold.
std::string ProgIdClassKey(std::string_view progid);  // <progid>\CLSID: the class id
std::string ClassKey(const CLSID& clsid);             // CLSID\{clsid}: the class's name
std::string InprocServerKey(const CLSID& clsid);      // CLSID\{clsid}\InprocServer32: the library
std::string TypeLibKey(const GUID& libid, std::string_view version);  // TypeLib\{libid}\<version>
std::string InterfaceKey(const IID& iid);                             // Interface\{iid}

struct InprocServer {
  CLSID clsid;
  std::string library;  // the path the library registered
};

// The default value of registry key `key`; empty when the key or its value is absent.
using ReadDefaultValue = std::function<std::string(const std::string& key)>;

// ProgID -> class id -> InprocServer32, each key read with `read`. Throws base::Error
// (kCannotCreateObject) when an entry is missing or the class id is malformed, naming
// `registry` (the file read) in its description.
InprocServer FindInprocServer(std::string_view progid, const ReadDefaultValue& read,
                              std::string_view registry);

}  // namespace com

#endif  // KAVRO_PLATFORM_COM_REGISTRY_FILE_H_
