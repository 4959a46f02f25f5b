// The four entry points of the in-process server: the only symbols libkavrosp.so exports.
#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "component/class_factory.h"
#include "component/registration.h"
#include "platform/com.h"

// C linkage keeps the names unmangled, so a host can look them up with dlsym by their plain
// spelling; default visibility exports them even from a build that hides its other symbols.
#define KAVRO_EXPORT extern "C" __attribute__((visibility("default")))

KAVRO_EXPORT com::HRESULT DllGetClassObject(com::REFCLSID clsid, com::REFIID riid, void** object);
KAVRO_EXPORT com::HRESULT DllCanUnloadNow();
KAVRO_EXPORT com::HRESULT DllRegisterServer();
KAVRO_EXPORT com::HRESULT DllUnregisterServer();

namespace {

// The library's own path as the host loaded it, made absolute.
bool LibraryPath(std::string* path) {
  Dl_info info{};
  // Any address inside the library would do; dladdr maps it to the file it was loaded from and
  // returns 0 when it finds none.
  if (dladdr(reinterpret_cast<void*>(&DllRegisterServer), &info) == 0 ||
      info.dli_fname == nullptr) {
    return false;
  }
  std::error_code error;
  // The loader's name may be relative: ./libkavrosp.so loaded from /opt/app gives
  // /opt/app/./libkavrosp.so here, and the normalizing below drops the dot. The error-code
  // overload reports failure without throwing.
  const std::filesystem::path absolute = std::filesystem::absolute(info.dli_fname, error);
  if (error) return false;
  *path = absolute.lexically_normal().string();
  return true;
}

}  // namespace

com::HRESULT DllGetClassObject(com::REFCLSID clsid, com::REFIID riid, void** object) {
  return component::GetClassObject(clsid, riid, object);
}

com::HRESULT DllCanUnloadNow() { return component::CanUnloadNow(); }

com::HRESULT DllRegisterServer() {
  std::string path;
  // Returns before any registry write, so no server is registered under an empty path.
  if (!LibraryPath(&path)) {
    std::fprintf(stderr, "kavrosp: cannot find the path of the loaded library\n");
    return com::SELFREG_E_CLASS;
  }
  return component::ApplyToRegistry(component::RegistrationWrites(path), "register zelt.mox");
}

com::HRESULT DllUnregisterServer() {
  return component::ApplyToRegistry(component::UnregistrationWrites(), "unregister zelt.mox");
}
