// Class mox: the component's one class. It holds no data of its own besides its reference count;
// the page it works for is the page binding of its thread (fun.h). Its IDispatch is the
// platform's part: served from the type library on Windows (mox_dispatch_win32.cc), from the
// table of its five operations on Linux, whose look-alike has no type libraries
// (mox_dispatch_posix.cc).
#ifndef KAVRO_COMPONENT_MOX_H_
#define KAVRO_COMPONENT_MOX_H_

#include "component/address_pipeline.h"
#include "component/mox_interface.h"
#include "platform/com/com.h"
#include "platform/com/com_object.h"

namespace component {

// Named as the pages know the class, in lower case.
class mox final : public com::Object<_mox> {  // NOLINT(readability-identifier-naming)
 public:
  mox();

  // IDispatch
  com::HRESULT KAVRO_COM_CALL GetTypeInfoCount(com::UINT* count) override;
  com::HRESULT KAVRO_COM_CALL GetTypeInfo(com::UINT index, com::LCID lcid,
                                          com::ITypeInfo** info) override;
  com::HRESULT KAVRO_COM_CALL GetIDsOfNames(REFIID riid, com::LPOLESTR* names, com::UINT count,
                                            com::LCID lcid, com::DISPID* ids) override;
  com::HRESULT KAVRO_COM_CALL Invoke(com::DISPID id, REFIID riid, com::LCID lcid, com::WORD flags,
                                     com::DISPPARAMS* params, com::VARIANT* result,
                                     com::EXCEPINFO* excep, com::UINT* arg_err) override;
  // _mox
  com::HRESULT KAVRO_COM_CALL onstartpage(com::IDispatch** mys) override;
  com::HRESULT KAVRO_COM_CALL onendpage() override;
  com::HRESULT KAVRO_COM_CALL realplay(com::VARIANT* result) override;
  com::HRESULT KAVRO_COM_CALL download(com::VARIANT* result) override;
  com::HRESULT KAVRO_COM_CALL mediaplay(com::VARIANT* result) override;

 protected:
  // IUnknown, IDispatch and _mox.
  bool Answers(REFIID riid) const override;

 private:
  ~mox() override;
};

// Objects of class mox alive in this library (see CanUnloadNow).
long LiveObjects();

// The work of the operations, whichever way they are called (the vtable or the Linux Invoke);
// each throws base::Error.
void StartPage(com::IDispatch* context);
void EndPage();
void ResolveInto(AddressPage page, com::VARIANT* result);

}  // namespace component

#endif  // KAVRO_COMPONENT_MOX_H_
