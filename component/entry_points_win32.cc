// The four entry points of the in-process server kavrosp.dll, exported through kavrosp.def, and
// the DLL's own entry.
//
// The DLL stays loaded for the life of the process once loaded: what the component keeps (the
// record store's connections and statement watch, whose thread runs code of the DLL, the type
// information) serves every later page, and an unload would pull the code from under that
// thread. DllCanUnloadNow still tells truthfully whether objects or locks are held.
#include "component/class_factory.h"
#include "component/registration_win32.h"
#include "platform/com/com.h"
#include "platform/com/library_path.h"

extern "C" {

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) {
    DisableThreadLibraryCalls(module);
    HMODULE pinned = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&DllMain), &pinned);
  }
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object) {
  return component::GetClassObject(clsid, riid, object);
}

STDAPI DllCanUnloadNow() { return component::CanUnloadNow(); }

STDAPI DllRegisterServer() {
  std::string path;
  if (!platform::LoadedLibraryPath(reinterpret_cast<const void*>(&DllRegisterServer), &path)) {
    return SELFREG_E_CLASS;
  }
  return component::RegisterInRegistry(path);
}

STDAPI DllUnregisterServer() { return component::UnregisterFromRegistry(); }

}  // extern "C"
