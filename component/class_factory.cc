#include "component/class_factory.h"

#include <new>

#include "component/ids.h"
#include "component/mox.h"

namespace component {

namespace {

class MoxFactory final : public com::IClassFactory {
 public:
  com::HRESULT QueryInterface(com::REFIID riid, void** object) override {
    if (object == nullptr) return com::E_POINTER;
    if (riid == com::IID_IUnknown || riid == com::IID_IClassFactory) {
      *object = static_cast<com::IClassFactory*>(this);
      AddRef();
      return com::S_OK;
    }
    *object = nullptr;
    return com::E_NOINTERFACE;
  }
  // A reference held by a host keeps the library loaded, as a server lock would.
  com::ULONG AddRef() override {
    LockModule();
    return 2;
  }
  com::ULONG Release() override {
    UnlockModule();
    return 1;
  }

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
      LockModule();
    } else {
      UnlockModule();
    }
    return com::S_OK;
  }
};

}  // namespace

com::IClassFactory* MoxClassFactory() {
  static MoxFactory factory;
  return &factory;
}

com::HRESULT GetClassObject(com::REFCLSID clsid, com::REFIID riid, void** object) {
  if (object == nullptr) return com::E_POINTER;
  *object = nullptr;
  if (clsid != kClsidMox) return com::CLASS_E_CLASSNOTAVAILABLE;
  return MoxClassFactory()->QueryInterface(riid, object);
}

com::HRESULT CanUnloadNow() { return LiveObjects() == 0 ? com::S_OK : com::S_FALSE; }

}  // namespace component
