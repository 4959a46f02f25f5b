// Finding a class's in-process server through the registry file that registration writes (one
// INI section per registry key, named by its full path, the key's default value under "@").
#ifndef KAVRO_PAGEHOST_REGISTRY_H_
#define KAVRO_PAGEHOST_REGISTRY_H_

#include <string>

namespace pagehost {

// The registry file: $KAVRO_REGISTRY, or /etc/kavro/registry.ini.
std::string RegistryFile();

struct ClassLocation {
  std::string clsid;    // "{...}" as registered
  std::string library;  // InprocServer32 default value: the library's path
};

// ProgID -> CLSID -> InprocServer32. Throws base::Error (kCannotCreateObject) when an entry is
// missing.
ClassLocation FindInprocServer(const std::string& progid, const std::string& registry_file);

// "ActiveX component can't create object": what a page gets for a class that is not registered.
inline constexpr long kCannotCreateObject = 429;

}  // namespace pagehost

#endif  // KAVRO_PAGEHOST_REGISTRY_H_
