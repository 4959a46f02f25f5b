/*
 * Loads a server library with dlopen, looks up its three entry points by name, and asks one of
 * them for class factories. LoadServerLibrary comes first: GetClassFactory calls through the
 * pointer it filled in. Failures at each step are thrown with the library's path in the message.
 */
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdio>

#include "base/error.h"
#include "pagehost/server_library.h"

namespace pagehost {
namespace {

// Fn must match the signature the library really exports: the cast from dlsym's untyped pointer
// checks nothing.
template <typename Fn>
Fn Entry(void* handle, const char* name, const std::string& path) {
  void* symbol = dlsym(handle, name);
  if (symbol == nullptr) {
    throw base::Error(base::kFileNotFound, path + " has no entry point " + name);
  }
  return reinterpret_cast<Fn>(symbol);
}

}  // namespace

ServerLibrary LoadServerLibrary(const std::string& path) {
  char absolute[PATH_MAX];
  // Besides making the path absolute, realpath resolves symbolic links and fails for a file that
  // does not exist, so that case is reported from errno before dlopen is tried.
  if (realpath(path.c_str(), absolute) == nullptr) {
    throw base::SystemError("cannot load " + path, errno);
  }
  // RTLD_NOW makes an unresolved symbol fail here instead of at some later call in the middle of a
  // request. RTLD_LOCAL keeps the library's symbols from being used to resolve those of libraries
  // loaded afterwards.
  void* handle = dlopen(absolute, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror clears its message when read, so it is called once and the result kept.
    const char* reason = dlerror();
    throw base::Error(base::kFileNotFound,
                      "cannot load " + path + ": " + (reason != nullptr ? reason : "dlopen"));
  }
  ServerLibrary library;
  library.path = absolute;
  library.get_class_object = Entry<com::DllGetClassObjectFn>(handle, "DllGetClassObject", path);
  library.register_server = Entry<com::DllRegisterServerFn>(handle, "DllRegisterServer", path);
  library.unregister_server =
      Entry<com::DllUnregisterServerFn>(handle, "DllUnregisterServer", path);
  return library;
}

com::Ptr<com::IClassFactory> GetClassFactory(const ServerLibrary& library,
                                             const com::CLSID& clsid) {
  com::Ptr<com::IClassFactory> factory;
  const com::HRESULT hr = library.get_class_object(clsid, IID_IClassFactory,
                                                   reinterpret_cast<void**>(factory.Receive()));
  // A success code without a factory counts as failure too; the message then carries that success
  // code.
  if (FAILED(hr) || !factory) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    throw base::Error(com::kCannotCreateObject,
                      library.path + " offers no class factory for the class (" + code + ")");
  }
  return factory;
}

}  // namespace pagehost
