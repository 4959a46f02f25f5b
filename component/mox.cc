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

// Changed by the constructor and destructor, so it counts objects, not references.
std::atomic<long> g_live{0};

com::HRESULT Resolve(AddressPage page, com::VARIANT* result) {
  if (result == nullptr) return E_POINTER;
  com::VariantInit(result);
  return com::CallGuarded(nullptr, [&] { ResolveInto(page, result); });
}

}  // namespace

long LiveObjects() { return g_live.load(); }

void StartPage(com::IDispatch* context) { fun::BindPage(context); }

void EndPage() { fun::UnbindPage(); }

void ResolveInto(AddressPage page, com::VARIANT* result) {
  com::Variant(ResolveAddress(page, platform::LocalNow)).DetachTo(result);
}

mox::mox() { ++g_live; }
mox::~mox() { --g_live; }

bool mox::Answers(REFIID riid) const { return riid == IID_IDispatch || riid == kIidMox; }

com::HRESULT KAVRO_COM_CALL mox::onstartpage(com::IDispatch** mys) {
  if (mys == nullptr) return E_POINTER;
  return com::CallGuarded(nullptr, [&] { StartPage(*mys); });
}

com::HRESULT KAVRO_COM_CALL mox::onendpage() {
  return com::CallGuarded(nullptr, [] { EndPage(); });
}

com::HRESULT KAVRO_COM_CALL mox::realplay(com::VARIANT* result) {
  return Resolve(AddressPage::kRealPlay, result);
}

com::HRESULT KAVRO_COM_CALL mox::download(com::VARIANT* result) {
  return Resolve(AddressPage::kDownload, result);
}

com::HRESULT KAVRO_COM_CALL mox::mediaplay(com::VARIANT* result) {
  return Resolve(AddressPage::kMediaPlay, result);
}

}  // namespace component
