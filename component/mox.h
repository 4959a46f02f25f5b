// Class mox: the component's one class. It holds no data of its own besides its reference count;
// the page it works for is the page binding of its thread (fun.h).
#ifndef KAVRO_COMPONENT_MOX_H_
#define KAVRO_COMPONENT_MOX_H_

#include <span>

#include "component/mox_interface.h"
#include "platform/com/com.h"
#include "platform/com/com_object.h"

namespace component {

// Named as the pages know the class, in lower case.
class mox final : public com::DispatchBase<_mox> {  // NOLINT(readability-identifier-naming)
 public:
  mox();

  // IDispatch
  com::HRESULT Invoke(com::DISPID id, com::REFIID riid, com::LCID lcid, com::WORD flags,
                      com::DISPPARAMS* params, com::VARIANT* result, com::EXCEPINFO* excep,
                      com::UINT* arg_err) override;
  // _mox
  com::HRESULT onstartpage(com::IDispatch** mys) override;
  com::HRESULT onendpage() override;
  com::HRESULT realplay(com::VARIANT* result) override;
  com::HRESULT download(com::VARIANT* result) override;
  com::HRESULT mediaplay(com::VARIANT* result) override;

 protected:
  // IUnknown, IDispatch and _mox.
  bool Answers(com::REFIID riid) const override;
  std::span<const com::Member> Members() const override;

 private:
  ~mox() override;
};

// Objects of class mox alive in this library (see CanUnloadNow).
long LiveObjects();

}  // namespace component

#endif  // KAVRO_COMPONENT_MOX_H_
