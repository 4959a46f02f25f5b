#include "component/registration.h"

#include <cerrno>
#include <cstdio>

#include "base/error.h"
#include "component/ids.h"
#include "platform/com/com.h"
#include "platform/com/registry_file.h"

namespace component {

namespace {

struct Keys {
  std::string progid_clsid;  // zelt.mox\CLSID
  std::string clsid;         // CLSID\{CLSID}
  std::string inproc;        // ...\InprocServer32
  std::string progid;        // ...\ProgID
  std::string typelib;       // ...\TypeLib
  std::string library;       // TypeLib\{LIBID}\1.0
  std::string interface;     // Interface\{IID}
  std::string interface_typelib;
};

Keys RegistryKeys() {
  const std::string clsid = com::ClassKey(kClsidMox);
  const std::string interface = com::InterfaceKey(kIidMox);
  return Keys{com::ProgIdClassKey(kProgId),
              clsid,
              com::InprocServerKey(kClsidMox),
              clsid + "\\ProgID",
              clsid + "\\TypeLib",
              com::TypeLibKey(kLibId, kLibVersion),
              interface,
              interface + "\\TypeLib"};
}

platform::ProfileWrite Set(const std::string& section, const std::string& key,
                           const std::string& value) {
  return {section, key, value};
}

platform::ProfileWrite SetDefault(const std::string& section, const std::string& value) {
  return Set(section, com::kDefaultValueName, value);
}

}  // namespace

std::vector<platform::ProfileWrite> RegistrationWrites(const std::string& library_path) {
  const Keys k = RegistryKeys();
  const std::string libid = com::GuidText(kLibId);
  return {
      SetDefault(k.progid_clsid, com::GuidText(kClsidMox)),
      SetDefault(k.clsid, kClassName),
      SetDefault(k.inproc, library_path),
      Set(k.inproc, "ThreadingModel", kThreadingModel),
      SetDefault(k.progid, kProgId),
      SetDefault(k.typelib, libid),
      SetDefault(k.library, kLibName),
      SetDefault(k.interface, kInterfaceName),
      SetDefault(k.interface_typelib, libid),
      Set(k.interface_typelib, "Version", kLibVersion),
  };
}

std::vector<platform::ProfileWrite> UnregistrationWrites() {
  const Keys k = RegistryKeys();
  std::vector<platform::ProfileWrite> writes;
  for (const std::string* section : {&k.progid_clsid, &k.inproc, &k.progid, &k.typelib, &k.clsid,
                                     &k.library, &k.interface_typelib, &k.interface}) {
    writes.push_back({*section, std::nullopt, std::nullopt});
  }
  return writes;
}

com::HRESULT ApplyToRegistry(const std::vector<platform::ProfileWrite>& writes, const char* what) {
  const std::string file = com::RegistryFile();
  try {
    errno = 0;
    if (platform::WriteProfileBatchText(writes, file) != 0) return S_OK;
    const int error = errno != 0 ? errno : EIO;
    const base::Error failure =
        base::SystemError(std::string("cannot ") + what + " in the registry file " + file, error);
    std::fprintf(stderr, "kavrosp: %s\n", failure.what());
    return com::HResultFromErrno(error);
  } catch (const std::exception& error) {
    // The library's own edge: the host gets an HRESULT, the operator the reason.
    std::fprintf(stderr, "kavrosp: cannot %s in the registry file %s: %s\n", what, file.c_str(),
                 error.what());
    return SELFREG_E_CLASS;
  }
}

}  // namespace component
