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
  com::HRESULT CreateInstance(com::IUnknown* outer, com::REFIID riid, void** object) override {
    if (object == nullptr) return com::E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return com::CLASS_E_NOAGGREGATION;
    auto* created = new (std::nothrow) mox;
    if (created == nullptr) return com::E_OUTOFMEMORY;
    const com::HRESULT hr = created->QueryInterface(riid, object);
    created->Release();  // the creator's reference; QueryInterface took the caller's
    return hr;
  }
  com::HRESULT LockServer(int lock) override {
    if (lock != 0) {
      ++g_server_locks;
    } else {
      DecrementAboveZero(g_server_locks);
    }
    return com::S_OK;
  }

 protected:
  bool Answers(com::REFIID riid) const override { return riid == com::IID_IClassFactory; }
};

MoxFactory& TheFactory() {
  static MoxFactory factory;
  return factory;
}

}  // namespace

com::IClassFactory* MoxClassFactory() { return &TheFactory(); }

com::HRESULT GetClassObject(com::REFCLSID clsid, com::REFIID riid, void** object) {
  if (object == nullptr) return com::E_POINTER;
  *object = nullptr;
  if (clsid != kClsidMox) return com::CLASS_E_CLASSNOTAVAILABLE;
  return MoxClassFactory()->QueryInterface(riid, object);
}

com::HRESULT CanUnloadNow() {
  const bool in_use = LiveObjects() > 0 || g_server_locks.load() > 0 || TheFactory().Held();
  return in_use ? com::S_FALSE : com::S_OK;
}

}  // namespace component
