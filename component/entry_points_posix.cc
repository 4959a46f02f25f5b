// The four entry points of the in-process server: the only symbols libkavrosp.so exports.
#include <cstdio>
#include <string>

#include "component/class_factory.h"
#include "component/registration.h"
#include "platform/com/com.h"
#include "platform/com/library_path.h"

// C linkage keeps the names unmangled for dlsym, and default visibility exports them even where
// the build hides other symbols.
#define KAVRO_EXPORT extern "C" __attribute__((visibility("default")))

KAVRO_EXPORT com::HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object);
KAVRO_EXPORT com::HRESULT DllCanUnloadNow();
KAVRO_EXPORT com::HRESULT DllRegisterServer();
KAVRO_EXPORT com::HRESULT DllUnregisterServer();

com::HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  return component::GetClassObject(clsid, riid, object);
}

com::HRESULT DllCanUnloadNow() { return component::CanUnloadNow(); }

com::HRESULT DllRegisterServer() {
  std::string path;
  // The function passes its own address, which lies inside this library, so the path found is the
  // library's and not the host program's. On failure nothing has been written to the registry yet.
  if (!platform::LoadedLibraryPath(reinterpret_cast<const void*>(&DllRegisterServer), &path)) {
    std::fprintf(stderr, "kavrosp: cannot find the path of the loaded library\n");
    return SELFREG_E_CLASS;
  }
  return component::ApplyToRegistry(component::RegistrationWrites(path), "register zelt.mox");
}

// Needs no path, so it does not depend on the lookup that can fail registration.
com::HRESULT DllUnregisterServer() {
  return component::ApplyToRegistry(component::UnregistrationWrites(), "unregister zelt.mox");
}
