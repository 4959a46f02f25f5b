// Registration of the component in the system's registry (HKEY_CLASSES_ROOT): the ProgID zelt.mox,
// the class as an in-process server of the DLL with threading model Apartment, and the type
// library the DLL carries, which the system registers with its interface _mox. Plain functions.
#ifndef KAVRO_COMPONENT_REGISTRATION_WIN32_H_
#define KAVRO_COMPONENT_REGISTRATION_WIN32_H_

#include <string>

#include "platform/com/com.h"

namespace component {

// Registers the class served by the DLL at `library_path` (UTF-8, absolute) and its type library.
// A failure leaves no key of ours behind and returns its HRESULT.
com::HRESULT RegisterInRegistry(const std::string& library_path);

// Removes exactly what RegisterInRegistry wrote: the ProgID's key, the class's key and the type
// library's registration (with its interface). What is not there is no failure.
com::HRESULT UnregisterFromRegistry();

}  // namespace component

#endif  // KAVRO_COMPONENT_REGISTRATION_WIN32_H_
