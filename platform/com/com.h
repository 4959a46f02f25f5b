// The COM binary interfaces, as the page component and whatever hosts it see them: GUIDs,
// HRESULTs, IUnknown, IClassFactory, IDispatch, BSTR, VARIANT, DISPPARAMS, EXCEPINFO and the four
// entry points of an in-process server. On Windows they are the system's own (com_win32.h); on
// Linux, which has none, a look-alike of ours (com_posix.h) that the component and the page host
// share. Either way the types are in namespace com and the constants (S_OK, VT_BSTR,
// DISPATCH_METHOD, IID_IDispatch, ...) are global, as Windows' headers give them, so the code
// above reads the same on both. Text crosses as BSTR: UTF-16 on Windows, UTF-8 on Linux; the
// conversions to and from the program's UTF-8 are com_call.h's.
//
// Errors: a failed Invoke returns DISP_E_EXCEPTION and fills EXCEPINFO: bstrDescription holds the
// description, scode the error number as ScodeFromErrorNumber makes it (ErrorNumberFromScode gives
// it back). com_call.h turns that into a base::Error with the same number and description and
// back, so an error crosses the boundary unchanged.
//
// Thread rule: plain declarations and functions of their arguments.
#ifndef KAVRO_PLATFORM_COM_COM_H_
#define KAVRO_PLATFORM_COM_COM_H_

#ifdef _WIN32
#include "platform/com/com_win32.h"
#else
#include "platform/com/com_posix.h"
#endif

#include <cstdint>

namespace com {

// A system error (errno on Linux, a Win32 error code on Windows) as a failure HRESULT of the
// Win32 facility; the low 16 bits keep the number.
constexpr HRESULT HResultFromErrno(int error_number) {
  return static_cast<HRESULT>(0x80070000u | (static_cast<uint32_t>(error_number) & 0xFFFFu));
}

// Error numbers of the system (base::Error::number()) carried in EXCEPINFO.scode. Small
// non-negative numbers take the automation-error form 0x800A0000 | number, the form from which a
// page script's error object gives back the number itself; any other number (a driver's native
// code) is carried as it stands.
constexpr SCODE ScodeFromErrorNumber(long number) {
  if (number >= 0 && number <= 0xFFFF) {
    return static_cast<SCODE>(0x800A0000u | static_cast<uint32_t>(number));
  }
  return static_cast<SCODE>(number);
}
constexpr long ErrorNumberFromScode(SCODE scode) {
  if ((static_cast<uint32_t>(scode) & 0xFFFF0000u) == 0x800A0000u) {
    return static_cast<long>(static_cast<uint32_t>(scode) & 0xFFFFu);
  }
  return scode;
}

// ---- The four entry points of an in-process server ---------------------------------------------
//
// Exported under exactly these names (libkavrosp.so: C linkage and a version script; kavrosp.dll:
// a .def file). A host resolves them (dlsym, GetProcAddress) and calls them through these types.
//
// DllRegisterServer / DllUnregisterServer write / remove the class's registry entries (the
// registry file on Linux, the system's registry on Windows). On failure the Linux library writes
// one line "kavrosp: <reason>" to standard error and returns a failure HRESULT (HResultFromErrno
// for a system error); the caller reports only the failure status, not the reason again.

using DllGetClassObjectFn = HRESULT(KAVRO_COM_CALL*)(REFCLSID clsid, REFIID riid, void** object);
using DllCanUnloadNowFn = HRESULT(KAVRO_COM_CALL*)();
using DllRegisterServerFn = HRESULT(KAVRO_COM_CALL*)();
using DllUnregisterServerFn = HRESULT(KAVRO_COM_CALL*)();

}  // namespace com

#endif  // KAVRO_PLATFORM_COM_COM_H_
