// IDispatch of class mox on Windows, served from the type library the DLL carries (resource
// TYPELIB 1, made from zelt.idl): names and dispatch identifiers are the type library's, and
// DispInvoke calls the _mox vtable, whose failures reach the caller as EXCEPINFO from the
// thread's error object.
#include "base/wide_text.h"
#include "component/ids.h"
#include "component/mox.h"
#include "platform/com/com.h"
#include "platform/com/library_path.h"

namespace component {

namespace {

ITypeInfo* LoadMoxTypeInfo() {
  // The type library is the resource of the module that holds this code.
  std::string file;
  if (!platform::LoadedLibraryPath(reinterpret_cast<const void*>(&LoadMoxTypeInfo), &file)) {
    return nullptr;
  }
  ITypeLib* library = nullptr;
  if (FAILED(LoadTypeLibEx(base::WideFromUtf8(file).c_str(), REGKIND_NONE, &library)) ||
      library == nullptr) {
    return nullptr;
  }
  ITypeInfo* info = nullptr;
  if (FAILED(library->GetTypeInfoOfGuid(kIidMox, &info))) info = nullptr;
  library->Release();
  return info;
}

// Loaded once and kept for the life of the process, as the DLL itself is (entry_points_win32.cc).
ITypeInfo* MoxTypeInfo() {
  static ITypeInfo* const info = LoadMoxTypeInfo();
  return info;
}

}  // namespace

com::HRESULT KAVRO_COM_CALL mox::GetTypeInfoCount(com::UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = MoxTypeInfo() != nullptr ? 1 : 0;
  return S_OK;
}

com::HRESULT KAVRO_COM_CALL mox::GetTypeInfo(com::UINT index, com::LCID /*lcid*/,
                                             com::ITypeInfo** info) {
  if (info == nullptr) return E_POINTER;
  *info = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  ITypeInfo* loaded = MoxTypeInfo();
  if (loaded == nullptr) return TYPE_E_CANTLOADLIBRARY;
  loaded->AddRef();
  *info = loaded;
  return S_OK;
}

com::HRESULT KAVRO_COM_CALL mox::GetIDsOfNames(REFIID riid, com::LPOLESTR* names, com::UINT count,
                                               com::LCID /*lcid*/, com::DISPID* ids) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  ITypeInfo* info = MoxTypeInfo();
  if (info == nullptr) return TYPE_E_CANTLOADLIBRARY;
  return DispGetIDsOfNames(info, names, count, ids);
}

com::HRESULT KAVRO_COM_CALL mox::Invoke(com::DISPID id, REFIID riid, com::LCID /*lcid*/,
                                        com::WORD flags, com::DISPPARAMS* params,
                                        com::VARIANT* result, com::EXCEPINFO* excep,
                                        com::UINT* arg_err) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  ITypeInfo* info = MoxTypeInfo();
  if (info == nullptr) return TYPE_E_CANTLOADLIBRARY;
  // The error object a failed operation leaves is this call's alone.
  SetErrorInfo(0, nullptr);
  return DispInvoke(static_cast<_mox*>(this), info, id, flags, params, result, excep, arg_err);
}

}  // namespace component
