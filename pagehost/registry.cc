/*
 * Resolves a ProgID to a class id and a library path by two lookups in an INI file, the first
 * answer forming part of the second section name. Either lookup coming back empty ends in
 * base::Error.
 */
#include "pagehost/registry.h"

#include <cstdlib>

#include "platform/files/profile.h"
#include "base/error.h"

namespace pagehost {
namespace {

constexpr unsigned long kValueSize = 4096;  // a library path may be long

// Callers take an empty result as a missing entry, so a key whose default value is empty is
// refused like an absent one.
std::string DefaultValue(const std::string& key, const std::string& registry_file) {
  return platform::GetProfileText(key, "@", "", registry_file, kValueSize);
}

}  // namespace

std::string RegistryFile() {
  const char* path = std::getenv("KAVRO_REGISTRY");
  // A variable that is set but empty counts as unset.
  return path != nullptr && *path != '\0' ? path : "/etc/kavro/registry.ini";
}

ClassLocation FindInprocServer(const std::string& progid, const std::string& registry_file) {
  ClassLocation location;
  location.clsid = DefaultValue("HKEY_CLASSES_ROOT\\" + progid + "\\CLSID", registry_file);
  if (location.clsid.empty()) {
    throw base::Error(kCannotCreateObject,
                        "class " + progid + " is not registered in " + registry_file);
  }
  // The class id goes into the section name exactly as registered, braces included.
  location.library = DefaultValue(
      "HKEY_CLASSES_ROOT\\CLSID\\" + location.clsid + "\\InprocServer32", registry_file);
  if (location.library.empty()) {
    throw base::Error(kCannotCreateObject, "class " + progid + " " + location.clsid +
                                                 " has no in-process server in " + registry_file);
  }
  return location;
}

}  // namespace pagehost
