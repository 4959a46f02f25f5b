#include "component/mox.h"

#include <atomic>

#include "base/error.h"
#include "component/address_pipeline.h"
#include "component/fun.h"
#include "component/ids.h"
#include "platform/clock.h"
#include "platform/com/com_call.h"

namespace component {

namespace {

std::atomic<long> g_live{0};

// The five operations and their dispatch identifiers.
constexpr com::Member kOperations[] = {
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

bool mox::Answers(com::REFIID riid) const { return DispatchBase::Answers(riid) || riid == kIidMox; }

std::span<const com::Member> mox::Members() const { return kOperations; }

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
