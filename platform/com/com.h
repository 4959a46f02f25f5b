// The COM binary interfaces shared by the page component (libkavrosp.so) and the page host that
// loads it with dlopen: GUIDs, HRESULTs, IUnknown, IClassFactory, IDispatch, BSTR, VARIANT,
// DISPPARAMS, EXCEPINFO and the four entry points of an in-process server. Declared once, here;
// both sides include this header and neither links the other.
//
// Layout on Linux: the natural C++ (Itanium) vtable of a class with only pure virtual functions,
// declared in the platform's slot order, no calling-convention macros. Interfaces have a
// protected non-virtual destructor so that no destructor slot enters the vtable; objects die in
// their own Release.
//
// Text: a BSTR here is a length-prefixed UTF-8 string (OLECHAR is char, not UTF-16): a 32-bit byte
// count stored just before the characters, the characters, and a terminating NUL. All text inside
// the system is UTF-8, so nothing is converted on either side of the boundary. BSTRs come from
// SysAllocString* and go back through SysFreeString (malloc/free of the one C library of the
// process, so either side may free what the other allocated). A null BSTR is the empty text.
//
// Ownership follows COM: the callee AddRefs an interface pointer it returns or stores; an [out]
// VARIANT or BSTR belongs to the caller, who clears it; [in] arguments stay the caller's.
//
// Arguments in DISPPARAMS are in reverse order (rgvarg[0] is the last argument). A property put
// carries the new value in rgvarg[0] with the named-argument id DISPID_PROPERTYPUT.
//
// Errors: a failed Invoke returns DISP_E_EXCEPTION and fills EXCEPINFO: bstrDescription holds the
// description, scode the error number as ScodeFromErrorNumber makes it (ErrorNumberFromScode gives
// it back). com_call.h turns that into a base::Error with the same number and description and
// back, so an error crosses the boundary unchanged.
//
// Thread rule: the objects count their references atomically, so a reference may be given to
// another thread; what an object does on a call is its own rule (the component's class is called
// only on the thread that made it).
#ifndef KAVRO_PLATFORM_COM_COM_H_
#define KAVRO_PLATFORM_COM_COM_H_

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace com {

using HRESULT = int32_t;
using SCODE = int32_t;
using ULONG = uint32_t;
using UINT = unsigned int;
using WORD = uint16_t;
using DWORD = uint32_t;
using LCID = uint32_t;
using DISPID = int32_t;
using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;
using DATE = double;  // days since 1899-12-30 00:00, local time; see base/datetime.h
using OLECHAR = char;
using LPOLESTR = OLECHAR*;
using BSTR = OLECHAR*;

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// ---- HRESULT ----------------------------------------------------------------------------------

constexpr HRESULT MakeHResult(uint32_t bits) { return static_cast<HRESULT>(bits); }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001u);
constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002u);
constexpr HRESULT E_POINTER = MakeHResult(0x80004003u);
constexpr HRESULT E_FAIL = MakeHResult(0x80004005u);
constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHResult(0x80040111u);
constexpr HRESULT SELFREG_E_TYPELIB = MakeHResult(0x80040200u);
constexpr HRESULT SELFREG_E_CLASS = MakeHResult(0x80040201u);
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MakeHResult(0x80020001u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHResult(0x80020003u);
constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeHResult(0x80020004u);
constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHResult(0x80020005u);
constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHResult(0x80020006u);
constexpr HRESULT DISP_E_NONAMEDARGS = MakeHResult(0x80020007u);
constexpr HRESULT DISP_E_BADVARTYPE = MakeHResult(0x80020008u);
constexpr HRESULT DISP_E_EXCEPTION = MakeHResult(0x80020009u);
constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHResult(0x8002000Eu);
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = MakeHResult(0x8002802Bu);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// A system error (errno) as a failure HRESULT of the Win32 facility; the low 16 bits keep errno.
constexpr HRESULT HResultFromErrno(int error_number) {
  return MakeHResult(0x80070000u | (static_cast<uint32_t>(error_number) & 0xFFFFu));
}

// Error numbers of the system (base::Error::number()) carried in EXCEPINFO.scode. Small
// non-negative numbers take the automation-error form 0x800A0000 | number, the form from which a
// page script's error object gives back the number itself; any other number (a driver's native
// code) is carried as it stands.
constexpr SCODE ScodeFromErrorNumber(long number) {
  if (number >= 0 && number <= 0xFFFF) {
    return MakeHResult(0x800A0000u | static_cast<uint32_t>(number));
  }
  return static_cast<SCODE>(number);
}
constexpr long ErrorNumberFromScode(SCODE scode) {
  if ((static_cast<uint32_t>(scode) & 0xFFFF0000u) == 0x800A0000u) {
    return static_cast<long>(static_cast<uint32_t>(scode) & 0xFFFFu);
  }
  return scode;
}

// ---- GUID -------------------------------------------------------------------------------------

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

// The platform's well-known identifiers.
constexpr IID IID_NULL = {0x00000000, 0x0000, 0x0000, {0, 0, 0, 0, 0, 0, 0, 0}};
constexpr IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID IID_IClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID IID_IDispatch = {
    0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// ---- Interfaces -------------------------------------------------------------------------------

// Type information is not offered: GetTypeInfoCount answers 0 and GetTypeInfo fails.
struct ITypeInfo;

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

struct IClassFactory : IUnknown {
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
  virtual HRESULT LockServer(int lock) = 0;

 protected:
  ~IClassFactory() = default;
};

// ---- VARIANT ----------------------------------------------------------------------------------

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R8 = 5,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_BYREF = 0x4000,
};

struct IDispatch;
struct VARIANT;

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    int16_t iVal;           // VT_I2
    int32_t lVal;           // VT_I4
    double dblVal;          // VT_R8
    DATE date;              // VT_DATE
    BSTR bstrVal;           // VT_BSTR (owned)
    IDispatch* pdispVal;    // VT_DISPATCH (one reference owned; may be null: Nothing)
    IUnknown* punkVal;      // VT_UNKNOWN
    SCODE scode;            // VT_ERROR
    VARIANT_BOOL boolVal;   // VT_BOOL
    VARIANT* pvarVal;       // VT_BYREF | VT_VARIANT (not owned)
    IDispatch** ppdispVal;  // VT_BYREF | VT_DISPATCH (not owned)
    BSTR* pbstrVal;         // VT_BYREF | VT_BSTR (not owned)
    void* byref;            // any other VT_BYREF
  };
};
using VARIANTARG = VARIANT;

struct DISPPARAMS {
  VARIANTARG* rgvarg;         // arguments, last one first
  DISPID* rgdispidNamedArgs;  // ids of the named ones (DISPID_PROPERTYPUT for a put)
  UINT cArgs;
  UINT cNamedArgs;
};

struct EXCEPINFO {
  WORD wCode;  // 0: the error is in scode
  WORD wReserved;
  BSTR bstrSource;       // owned by the caller once Invoke returns
  BSTR bstrDescription;  // owned by the caller once Invoke returns
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  void* pvReserved;
  HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
  SCODE scode;  // ScodeFromErrorNumber(the error's number)
};

constexpr WORD DISPATCH_METHOD = 0x1;
constexpr WORD DISPATCH_PROPERTYGET = 0x2;
constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

constexpr DISPID DISPID_VALUE = 0;
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_PROPERTYPUT = -3;

constexpr LCID LOCALE_USER_DEFAULT = 0x0400;

struct IDispatch : IUnknown {
  virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
  virtual HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) = 0;
  // Names are matched without regard to case; an unknown name gives DISP_E_UNKNOWNNAME and
  // DISPID_UNKNOWN in its slot.
  virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                DISPID* ids) = 0;
  // riid is IID_NULL. `result` and `excep` may be null; `arg_err` may be null.
  virtual HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                         VARIANT* result, EXCEPINFO* excep, UINT* arg_err) = 0;

 protected:
  ~IDispatch() = default;
};

// ---- BSTR and VARIANT functions --------------------------------------------------------------
//
// Inline, so that each module carries its own copy; all of them share the process's malloc.

inline BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  auto* block = static_cast<char*>(std::malloc(sizeof(uint32_t) + length + 1));
  if (block == nullptr) return nullptr;
  const uint32_t count = length;
  std::memcpy(block, &count, sizeof count);
  BSTR chars = block + sizeof count;
  if (text != nullptr) {
    std::memcpy(chars, text, length);
  } else {
    std::memset(chars, 0, length);
  }
  chars[length] = '\0';
  return chars;
}
// NUL-terminated text; null gives null.
inline BSTR SysAllocString(const OLECHAR* text) {
  return text == nullptr ? nullptr : SysAllocStringLen(text, static_cast<UINT>(std::strlen(text)));
}
inline void SysFreeString(BSTR text) {
  if (text != nullptr) std::free(text - sizeof(uint32_t));
}
// Byte count; 0 for null.
inline UINT SysStringLen(BSTR text) {
  if (text == nullptr) return 0;
  uint32_t count = 0;
  std::memcpy(&count, text - sizeof count, sizeof count);
  return count;
}

inline void VariantInit(VARIANT* v) {
  std::memset(v, 0, sizeof *v);
  v->vt = VT_EMPTY;
}
// Frees what the variant owns and leaves it VT_EMPTY.
inline HRESULT VariantClear(VARIANT* v) {
  if (v == nullptr) return E_POINTER;
  switch (v->vt) {
    case VT_BSTR:
      SysFreeString(v->bstrVal);
      break;
    case VT_DISPATCH:
      if (v->pdispVal != nullptr) v->pdispVal->Release();
      break;
    case VT_UNKNOWN:
      if (v->punkVal != nullptr) v->punkVal->Release();
      break;
    default:
      break;
  }
  VariantInit(v);
  return S_OK;
}
// Clears `dest`, then copies `src` deeply (a new BSTR, one more reference).
inline HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (dest == nullptr || src == nullptr) return E_POINTER;
  if (dest == src) return S_OK;
  VariantClear(dest);
  *dest = *src;
  switch (src->vt) {
    case VT_BSTR:
      if (src->bstrVal != nullptr) {
        dest->bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
        if (dest->bstrVal == nullptr) {
          VariantInit(dest);
          return E_OUTOFMEMORY;
        }
      }
      break;
    case VT_DISPATCH:
      if (src->pdispVal != nullptr) src->pdispVal->AddRef();
      break;
    case VT_UNKNOWN:
      if (src->punkVal != nullptr) src->punkVal->AddRef();
      break;
    default:
      break;
  }
  return S_OK;
}

// ---- The four entry points of an in-process server ---------------------------------------------
//
// Exported by libkavrosp.so with C linkage under exactly these names. The host resolves them with
// dlsym and calls them through these pointer types.
//
// DllRegisterServer / DllUnregisterServer write / remove the entries of the registry file
// (registry_file.h). On failure the library itself writes one line "kavrosp: <reason>" to
// standard error and returns a failure HRESULT (HResultFromErrno for a system error); the caller
// reports only the failure status (exit code), not the reason again.

using DllGetClassObjectFn = HRESULT (*)(REFCLSID clsid, REFIID riid, void** object);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();

}  // namespace com

#endif  // KAVRO_PLATFORM_COM_COM_H_
