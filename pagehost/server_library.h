// An in-process server library loaded into the page host, and its entry points. The library
// stays loaded for the life of the process: objects it made may outlive any one request.
#ifndef KAVRO_PAGEHOST_SERVER_LIBRARY_H_
#define KAVRO_PAGEHOST_SERVER_LIBRARY_H_

#include <string>

#include "platform/com/com.h"
#include "platform/com/com_call.h"

namespace pagehost {

struct ServerLibrary {
  std::string path;  // as loaded: absolute
  com::DllGetClassObjectFn get_class_object = nullptr;
  com::DllRegisterServerFn register_server = nullptr;
  com::DllUnregisterServerFn unregister_server = nullptr;
};

// Loads the library at `path` (made absolute first, so that the library registers the path it
// was loaded from). Throws base::Error (kFileNotFound) when it cannot be loaded or lacks an
// entry point.
ServerLibrary LoadServerLibrary(const std::string& path);

// The class factory of `clsid` in the library. Throws base::Error (429) on failure.
com::Ptr<com::IClassFactory> GetClassFactory(const ServerLibrary& library, const com::CLSID& clsid);

}  // namespace pagehost

#endif  // KAVRO_PAGEHOST_SERVER_LIBRARY_H_
