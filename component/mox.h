// Class mox: the component's one class. It holds no data of its own besides its reference count;
// the page it works for is the page binding of its thread (fun.h).
#ifndef KAVRO_COMPONENT_MOX_H_
#define KAVRO_COMPONENT_MOX_H_

#include <atomic>

#include "component/mox_interface.h"
#include "platform/com/com.h"

namespace component {

class mox final : public _mox {  // NOLINT(readability-identifier-naming): the class's own name
 public:
  mox();
  mox(const mox&) = delete;
  mox& operator=(const mox&) = delete;

  // IUnknown
  com::HRESULT QueryInterface(com::REFIID riid, void** object) override;
  com::ULONG AddRef() override;
  com::ULONG Release() override;
  // IDispatch
  com::HRESULT GetTypeInfoCount(com::UINT* count) override;
  com::HRESULT GetTypeInfo(com::UINT index, com::LCID lcid, com::ITypeInfo** info) override;
  com::HRESULT GetIDsOfNames(com::REFIID riid, com::LPOLESTR* names, com::UINT count,
                             com::LCID lcid, com::DISPID* ids) override;
  com::HRESULT Invoke(com::DISPID id, com::REFIID riid, com::LCID lcid, com::WORD flags,
                      com::DISPPARAMS* params, com::VARIANT* result, com::EXCEPINFO* excep,
                      com::UINT* arg_err) override;
  // _mox
  com::HRESULT onstartpage(com::IDispatch** mys) override;
  com::HRESULT onendpage() override;
  com::HRESULT realplay(com::VARIANT* result) override;
  com::HRESULT download(com::VARIANT* result) override;
  com::HRESULT mediaplay(com::VARIANT* result) override;

 private:
  ~mox();
  std::atomic<com::ULONG> refs_{1};
};

// Objects of class mox alive in this library (see CanUnloadNow).
long LiveObjects();

}  // namespace component

#endif  // KAVRO_COMPONENT_MOX_H_
