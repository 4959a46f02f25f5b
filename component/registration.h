// Registration of the component in the registry file (platform/com/registry_file.h): the
// standard COM entries for the ProgID zelt.mox, the class as an in-process server, the type
// library and the interface _mox. Plain functions; the file's writes are made one at a time by the
// profile functions.
#ifndef KAVRO_COMPONENT_REGISTRATION_H_
#define KAVRO_COMPONENT_REGISTRATION_H_

#include <string>
#include <vector>

#include "platform/com/com.h"
#include "platform/files/profile.h"

namespace component {

// The writes that register the class served by the library at `library_path`.
std::vector<platform::ProfileWrite> RegistrationWrites(const std::string& library_path);
// The writes that remove every section RegistrationWrites fills.
std::vector<platform::ProfileWrite> UnregistrationWrites();

// Applies the writes to the registry file (com::RegistryFile) as one replacement. On failure writes
// one line "kavrosp: <reason>" to standard error and returns a failure HRESULT.
com::HRESULT ApplyToRegistry(const std::vector<platform::ProfileWrite>& writes, const char* what);

}  // namespace component

#endif  // KAVRO_COMPONENT_REGISTRATION_H_
