// The look-alike of the COM binary interfaces for Linux, where the system has none: the page
// component (libkavrosp.so) and the page host that loads it with dlopen both include it (through
// com.h) and neither links the other. Windows compiles the system's own instead (com_win32.h).
//
// Names: the types are in namespace com; the constants, the kinds of VARIANT and the identifiers
// of the system's interfaces are global, as the system's headers give them on Windows, so that
// code using them reads the same on both.
//
// Layout: the natural C++ (Itanium) vtable of a class with only pure virtual functions, declared
// in the platform's slot order. Interfaces have a protected non-virtual destructor so that no
// destructor slot enters the vtable; objects die in their own Release.
//
// Text: a BSTR here is a length-prefixed UTF-8 string (OLECHAR is char, not UTF-16): a 32-bit byte
// count stored just before the characters, the characters, and a terminating NUL. All text inside
// the system is UTF-8, so nothing is converted on either side of the boundary. BSTRs come from
// SysAllocString* and go back through SysFreeString (malloc/free of the one C library of the
// process, so either side may free what the other allocated). A null BSTR is the empty text.
//
// Ownership follows COM: the callee AddRefs an interface pointer it returns or stores; an [out]
// VARIANT or BSTR belongs to the caller, who clears it; [in] arguments stay the caller's.
// Arguments in DISPPARAMS are in reverse order (rgvarg[0] is the last argument). A property put
// carries the new value in rgvarg[0] with the named-argument id DISPID_PROPERTYPUT.
//
// Thread rule: the objects count their references atomically, so a reference may be given to
// another thread; what an object does on a call is its own rule.
#ifndef KAVRO_PLATFORM_COM_COM_POSIX_H_
#define KAVRO_PLATFORM_COM_COM_POSIX_H_

#include <cstdint>
#include <cstdlib>
#include <cstring>

// The calling convention of an interface's methods: the system's own, which is the C++ one here.
#define KAVRO_COM_CALL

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

}  // namespace com

// References to identifiers are global, as Windows' headers give them (macros there).
using REFIID = com::REFIID;
using REFCLSID = com::REFCLSID;

// ---- HRESULT ----------------------------------------------------------------------------------

constexpr com::HRESULT S_OK = 0;
constexpr com::HRESULT S_FALSE = 1;
constexpr com::HRESULT E_NOTIMPL = static_cast<com::HRESULT>(0x80004001u);
constexpr com::HRESULT E_NOINTERFACE = static_cast<com::HRESULT>(0x80004002u);
constexpr com::HRESULT E_POINTER = static_cast<com::HRESULT>(0x80004003u);
constexpr com::HRESULT E_FAIL = static_cast<com::HRESULT>(0x80004005u);
constexpr com::HRESULT E_UNEXPECTED = static_cast<com::HRESULT>(0x8000FFFFu);
constexpr com::HRESULT E_OUTOFMEMORY = static_cast<com::HRESULT>(0x8007000Eu);
constexpr com::HRESULT E_INVALIDARG = static_cast<com::HRESULT>(0x80070057u);
constexpr com::HRESULT CLASS_E_NOAGGREGATION = static_cast<com::HRESULT>(0x80040110u);
constexpr com::HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<com::HRESULT>(0x80040111u);
constexpr com::HRESULT SELFREG_E_TYPELIB = static_cast<com::HRESULT>(0x80040200u);
constexpr com::HRESULT SELFREG_E_CLASS = static_cast<com::HRESULT>(0x80040201u);
constexpr com::HRESULT DISP_E_UNKNOWNINTERFACE = static_cast<com::HRESULT>(0x80020001u);
constexpr com::HRESULT DISP_E_MEMBERNOTFOUND = static_cast<com::HRESULT>(0x80020003u);
constexpr com::HRESULT DISP_E_PARAMNOTFOUND = static_cast<com::HRESULT>(0x80020004u);
constexpr com::HRESULT DISP_E_TYPEMISMATCH = static_cast<com::HRESULT>(0x80020005u);
constexpr com::HRESULT DISP_E_UNKNOWNNAME = static_cast<com::HRESULT>(0x80020006u);
constexpr com::HRESULT DISP_E_NONAMEDARGS = static_cast<com::HRESULT>(0x80020007u);
constexpr com::HRESULT DISP_E_BADVARTYPE = static_cast<com::HRESULT>(0x80020008u);
constexpr com::HRESULT DISP_E_EXCEPTION = static_cast<com::HRESULT>(0x80020009u);
constexpr com::HRESULT DISP_E_BADPARAMCOUNT = static_cast<com::HRESULT>(0x8002000Eu);
constexpr com::HRESULT TYPE_E_ELEMENTNOTFOUND = static_cast<com::HRESULT>(0x8002802Bu);

constexpr bool SUCCEEDED(com::HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(com::HRESULT hr) { return hr < 0; }

// ---- The system's interface identifiers ------------------------------------------------------

constexpr com::IID IID_NULL = {0x00000000, 0x0000, 0x0000, {0, 0, 0, 0, 0, 0, 0, 0}};
constexpr com::IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr com::IID IID_IClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr com::IID IID_IDispatch = {
    0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr com::IID IID_IDispatchEx = {
    0xA6EF9860, 0xC720, 0x11D0, {0x93, 0x37, 0x00, 0xA0, 0xC9, 0x0D, 0xCA, 0xA9}};

// ---- VARIANT kinds, call kinds and the well-known dispatch ids ---------------------------------

enum VARENUM : com::VARTYPE {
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

constexpr com::VARIANT_BOOL VARIANT_TRUE = -1;
constexpr com::VARIANT_BOOL VARIANT_FALSE = 0;

constexpr com::WORD DISPATCH_METHOD = 0x1;
constexpr com::WORD DISPATCH_PROPERTYGET = 0x2;
constexpr com::WORD DISPATCH_PROPERTYPUT = 0x4;
constexpr com::WORD DISPATCH_PROPERTYPUTREF = 0x8;

constexpr com::DISPID DISPID_VALUE = 0;
constexpr com::DISPID DISPID_UNKNOWN = -1;
constexpr com::DISPID DISPID_PROPERTYPUT = -3;

constexpr com::LCID LOCALE_USER_DEFAULT = 0x0400;

// IDispatchEx::GetDispID: match the name without regard to case.
constexpr com::DWORD fdexNameCaseInsensitive = 0x8;

namespace com {

// ---- Interfaces -------------------------------------------------------------------------------

// Type information is offered by no object of the Linux build: GetTypeInfoCount answers 0.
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

// The name lookup of a script engine's objects, whose GetIDsOfNames may not answer. Only the
// first of its methods is declared: nothing of ours calls or offers the others.
struct IDispatchEx : IDispatch {
  virtual HRESULT GetDispID(BSTR name, DWORD flags, DISPID* id) = 0;

 protected:
  ~IDispatchEx() = default;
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

}  // namespace com

#endif  // KAVRO_PLATFORM_COM_COM_POSIX_H_
