// IDispatch of class mox on Windows, served from the type library the DLL carries (resource
// TYPELIB 1, made from zelt.idl): names and dispatch identifiers are the type library's, and
// DispInvoke calls the _mox vtable, whose failures reach the caller as EXCEPINFO from the
// thread's error object.
#include "component/ids.h"
#include "component/mox.h"
#include "platform/com/com.h"

namespace component {

namespace {

// The DLL's own file, from the module that holds this function.
bool ThisModuleFile(std::wstring* file) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&ThisModuleFile), &module)) {
    return false;
  }
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return false;
    if (length < name.size()) {
      name.resize(length);
      *file = name;
      return true;
    }
    name.resize(name.size() * 2);
  }
}

ITypeInfo* LoadMoxTypeInfo() {
  std::wstring file;
  if (!ThisModuleFile(&file)) return nullptr;
  ITypeLib* library = nullptr;
  if (FAILED(LoadTypeLibEx(file.c_str(), REGKIND_NONE, &library)) || library == nullptr) {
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
