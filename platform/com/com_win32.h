// The COM binary interfaces of Windows, as the toolchain's headers declare them, under the names
// the rest of the program uses (com.h): the types in namespace com, the constants, the kinds of
// VARIANT and the system's interface identifiers global, as the headers give them.
//
// Text: a BSTR is UTF-16 from SysAllocString*, freed with SysFreeString; OLECHAR is wchar_t. The
// program's own text is UTF-8: com_call.h converts at the boundary.
//
// Thread rule: the system's.
#ifndef KAVRO_PLATFORM_COM_COM_WIN32_H_
#define KAVRO_PLATFORM_COM_COM_WIN32_H_

#include <windows.h>
// The order matters: <ole2.h> brings <oaidl.h>, on which <dispex.h> and <olectl.h> build.
#include <dispex.h>
#include <ole2.h>
#include <olectl.h>

// The calling convention of an interface's methods (it matters on 32-bit Windows).
#define KAVRO_COM_CALL STDMETHODCALLTYPE

namespace com {

using ::BSTR;
using ::CLSID;
using ::DATE;
using ::DISPID;
using ::DISPPARAMS;
using ::DWORD;
using ::EXCEPINFO;
using ::GUID;
using ::HRESULT;
using ::IClassFactory;
using ::IDispatch;
using ::IDispatchEx;
using ::IID;
using ::ITypeInfo;
using ::IUnknown;
using ::LCID;
using ::LPOLESTR;
using ::OLECHAR;
using ::SCODE;
using ::UINT;
using ::ULONG;
using ::VARIANT;
using ::VARIANT_BOOL;
using ::VARIANTARG;
using ::VARTYPE;
using ::WORD;

using ::SysAllocString;
using ::SysAllocStringLen;
using ::SysFreeString;
using ::SysStringLen;
using ::VariantClear;
using ::VariantCopy;
using ::VariantInit;

}  // namespace com

#endif  // KAVRO_PLATFORM_COM_COM_WIN32_H_
