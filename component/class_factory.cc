#include "component/class_factory.h"

#include <atomic>
#include <new>

#include "component/ids.h"
#include "component/mox.h"
#include "platform/com/com_object.h"

namespace component {

namespace {

// Server locks taken with LockServer(TRUE) and not yet given back.
std::atomic<long> g_server_locks{0};

// Takes one from `count` unless it is zero already: a client that gives back more than it took
// must not make a live object or lock look gone.
bool DecrementAboveZero(std::atomic<long>& count) {
  long now = count.load();
  while (now > 0) {
    if (count.compare_exchange_weak(now, now - 1)) return true;
  }
  return false;
}

// The one class object. It lives as long as the library, so its count never deletes it: it only
// tells DllCanUnloadNow whether a client still holds the factory.
class MoxFactory final : public com::Object<com::IClassFactory, com::Lifetime::kStatic> {
 public:
  com::HRESULT KAVRO_COM_CALL CreateInstance(com::IUnknown* outer, REFIID riid,
                                             void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    auto* created = new (std::nothrow) mox;
    if (created == nullptr) return E_OUTOFMEMORY;
    const com::HRESULT hr = created->QueryInterface(riid, object);
    created->Release();  // the creator's reference; QueryInterface took the caller's
    return hr;
  }
  com::HRESULT KAVRO_COM_CALL LockServer(int lock) override {
    if (lock != 0) {
      ++g_server_locks;
    } else {
      DecrementAboveZero(g_server_locks);
    }
    return S_OK;
  }

 protected:
  bool Answers(REFIID riid) const override { return riid == IID_IClassFactory; }
};

MoxFactory& TheFactory() {
  static MoxFactory factory;
  return factory;
}

}  // namespace

com::IClassFactory* MoxClassFactory() { return &TheFactory(); }

com::HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (clsid != kClsidMox) return CLASS_E_CLASSNOTAVAILABLE;
  return MoxClassFactory()->QueryInterface(riid, object);
}

com::HRESULT CanUnloadNow() {
  const bool in_use = LiveObjects() > 0 || g_server_locks.load() > 0 || TheFactory().Held();
  return in_use ? S_FALSE : S_OK;
}

}  // namespace component
