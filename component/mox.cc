#include "component/mox.h"

#include <string_view>

#include "base/error.h"
#include "component/address_pipeline.h"
#include "component/fun.h"
#include "component/ids.h"
#include "platform/clock.h"
#include "platform/com/com_call.h"

namespace component {

namespace {

std::atomic<long> g_live{0};

struct Operation {
  std::string_view name;
  com::DISPID id;
};

constexpr Operation kOperations[] = {
    {"onstartpage", kDispOnStartPage}, {"onendpage", kDispOnEndPage}, {"realplay", kDispRealPlay},
    {"download", kDispDownload},       {"mediaplay", kDispMediaPlay},
};

void Resolve(AddressPage page, com::VARIANT* result) {
  com::Variant(ResolveAddress(page, platform::LocalNow)).DetachTo(result);
}

}  // namespace

long LiveObjects() { return g_live.load(); }

mox::mox() { ++g_live; }
mox::~mox() { --g_live; }

com::HRESULT mox::QueryInterface(com::REFIID riid, void** object) {
  if (object == nullptr) return com::E_POINTER;
  if (riid == com::IID_IUnknown || riid == com::IID_IDispatch || riid == kIidMox) {
    *object = static_cast<_mox*>(this);
    AddRef();
    return com::S_OK;
  }
  *object = nullptr;
  return com::E_NOINTERFACE;
}

com::ULONG mox::AddRef() { return ++refs_; }

com::ULONG mox::Release() {
  const com::ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

com::HRESULT mox::GetTypeInfoCount(com::UINT* count) {
  if (count == nullptr) return com::E_POINTER;
  *count = 0;
  return com::S_OK;
}

com::HRESULT mox::GetTypeInfo(com::UINT /*index*/, com::LCID /*lcid*/, com::ITypeInfo** info) {
  if (info != nullptr) *info = nullptr;
  return com::E_NOTIMPL;
}

com::HRESULT mox::GetIDsOfNames(com::REFIID /*riid*/, com::LPOLESTR* names, com::UINT count,
                                com::LCID /*lcid*/, com::DISPID* ids) {
  if (names == nullptr || ids == nullptr) return com::E_POINTER;
  com::HRESULT hr = com::S_OK;
  for (com::UINT i = 0; i < count; ++i) {
    ids[i] = com::DISPID_UNKNOWN;
    // The operations take no named arguments: only the first name can be found.
    if (i == 0 && names[i] != nullptr) {
      for (const Operation& op : kOperations) {
        if (com::NamesEqual(names[i], op.name)) ids[i] = op.id;
      }
    }
    if (ids[i] == com::DISPID_UNKNOWN) hr = com::DISP_E_UNKNOWNNAME;
  }
  return hr;
}

com::HRESULT mox::Invoke(com::DISPID id, com::REFIID /*riid*/, com::LCID /*lcid*/, com::WORD flags,
                         com::DISPPARAMS* params, com::VARIANT* result, com::EXCEPINFO* excep,
                         com::UINT* arg_err) {
  const com::UINT args = params == nullptr ? 0 : params->cArgs;
  if (params != nullptr && params->cNamedArgs != 0) return com::DISP_E_NONAMEDARGS;
  if ((flags & (com::DISPATCH_METHOD | com::DISPATCH_PROPERTYGET)) == 0) {
    return com::DISP_E_MEMBERNOTFOUND;
  }
  if (result != nullptr) com::VariantInit(result);
  com::VARIANT ignored;
  com::VariantInit(&ignored);
  com::VARIANT* out = result != nullptr ? result : &ignored;

  com::HRESULT hr = com::S_OK;
  switch (id) {
    case kDispOnStartPage:
      if (args != 1) return com::DISP_E_BADPARAMCOUNT;
      hr = com::CallGuarded(excep, [&] { fun::BindPage(com::ToObject(params->rgvarg[0]).get()); });
      if (hr == com::DISP_E_EXCEPTION && arg_err != nullptr) *arg_err = 0;
      break;
    case kDispOnEndPage:
      if (args != 0) return com::DISP_E_BADPARAMCOUNT;
      hr = com::CallGuarded(excep, [] { fun::UnbindPage(); });
      break;
    case kDispRealPlay:
    case kDispDownload:
    case kDispMediaPlay: {
      if (args != 0) return com::DISP_E_BADPARAMCOUNT;
      const AddressPage page = id == kDispRealPlay   ? AddressPage::kRealPlay
                               : id == kDispDownload ? AddressPage::kDownload
                                                     : AddressPage::kMediaPlay;
      hr = com::CallGuarded(excep, [&] { Resolve(page, out); });
      break;
    }
    default:
      return com::DISP_E_MEMBERNOTFOUND;
  }
  com::VariantClear(&ignored);
  return hr;
}

com::HRESULT mox::onstartpage(com::IDispatch** mys) {
  if (mys == nullptr) return com::E_POINTER;
  return com::CallGuarded(nullptr, [&] { fun::BindPage(*mys); });
}

com::HRESULT mox::onendpage() {
  return com::CallGuarded(nullptr, [] { fun::UnbindPage(); });
}

com::HRESULT mox::realplay(com::VARIANT* result) {
  if (result == nullptr) return com::E_POINTER;
  com::VariantInit(result);
  return com::CallGuarded(nullptr, [&] { Resolve(AddressPage::kRealPlay, result); });
}

com::HRESULT mox::download(com::VARIANT* result) {
  if (result == nullptr) return com::E_POINTER;
  com::VariantInit(result);
  return com::CallGuarded(nullptr, [&] { Resolve(AddressPage::kDownload, result); });
}

com::HRESULT mox::mediaplay(com::VARIANT* result) {
  if (result == nullptr) return com::E_POINTER;
  com::VariantInit(result);
  return com::CallGuarded(nullptr, [&] { Resolve(AddressPage::kMediaPlay, result); });
}

}  // namespace component
