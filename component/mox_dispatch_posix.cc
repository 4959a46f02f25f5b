// IDispatch of class mox where the look-alike has no type libraries: the five operations are
// found by name in a table and invoked by their dispatch identifiers, with what the system's
// type-library dispatch would check (argument count, no named arguments, the kind of call).
#include "component/ids.h"
#include "component/mox.h"
#include "platform/com/com_call.h"
#include "platform/com/com_object.h"

namespace component {

namespace {

constexpr com::Member kOperations[] = {
    {"onstartpage", kDispOnStartPage}, {"onendpage", kDispOnEndPage}, {"realplay", kDispRealPlay},
    {"download", kDispDownload},       {"mediaplay", kDispMediaPlay},
};

}  // namespace

com::HRESULT mox::GetTypeInfoCount(com::UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 0;
  return S_OK;
}

com::HRESULT mox::GetTypeInfo(com::UINT /*index*/, com::LCID /*lcid*/, com::ITypeInfo** info) {
  if (info != nullptr) *info = nullptr;
  return E_NOTIMPL;
}

com::HRESULT mox::GetIDsOfNames(REFIID /*riid*/, com::LPOLESTR* names, com::UINT count,
                                com::LCID /*lcid*/, com::DISPID* ids) {
  return com::FindMemberIds(kOperations, names, count, ids);
}

com::HRESULT mox::Invoke(com::DISPID id, REFIID /*riid*/, com::LCID /*lcid*/, com::WORD flags,
                         com::DISPPARAMS* params, com::VARIANT* result, com::EXCEPINFO* excep,
                         com::UINT* arg_err) {
  const com::UINT args = params == nullptr ? 0 : params->cArgs;
  if (params != nullptr && params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
  if ((flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) == 0) return DISP_E_MEMBERNOTFOUND;
  if (result != nullptr) com::VariantInit(result);
  com::Variant ignored;
  com::VARIANT* out = result != nullptr ? result : ignored.get();

  switch (id) {
    case kDispOnStartPage: {
      if (args != 1) return DISP_E_BADPARAMCOUNT;
      const com::HRESULT hr =
          com::CallGuarded(excep, [&] { StartPage(com::ToObject(params->rgvarg[0]).get()); });
      if (hr == DISP_E_EXCEPTION && arg_err != nullptr) *arg_err = 0;
      return hr;
    }
    case kDispOnEndPage:
      if (args != 0) return DISP_E_BADPARAMCOUNT;
      return com::CallGuarded(excep, [] { EndPage(); });
    case kDispRealPlay:
    case kDispDownload:
    case kDispMediaPlay: {
      if (args != 0) return DISP_E_BADPARAMCOUNT;
      const AddressPage page = id == kDispRealPlay   ? AddressPage::kRealPlay
                               : id == kDispDownload ? AddressPage::kDownload
                                                     : AddressPage::kMediaPlay;
      return com::CallGuarded(excep, [&] { ResolveInto(page, out); });
    }
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}

}  // namespace component
