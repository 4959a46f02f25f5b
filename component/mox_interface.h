// _mox: the dual interface of class mox, as zelt.idl describes it to the type library. Its five
// operations follow the seven slots of IDispatch in this order; the same operations are reached
// through Invoke by the dispatch identifiers of ids.h. A failed vtable call returns the error's
// number as an automation error (com::ScodeFromErrorNumber), its description in the thread's
// error object where the system has one; a failed Invoke returns both in EXCEPINFO.
#ifndef KAVRO_COMPONENT_MOX_INTERFACE_H_
#define KAVRO_COMPONENT_MOX_INTERFACE_H_

#include "platform/com/com.h"

namespace component {

struct _mox : com::IDispatch {  // NOLINT(bugprone-reserved-identifier): the interface's own name
  // `mys`: the page's scripting context, by reference.
  virtual com::HRESULT KAVRO_COM_CALL onstartpage(com::IDispatch** mys) = 0;
  virtual com::HRESULT KAVRO_COM_CALL onendpage() = 0;
  // `result` receives the address text, or VT_EMPTY after a refusal.
  virtual com::HRESULT KAVRO_COM_CALL realplay(com::VARIANT* result) = 0;
  virtual com::HRESULT KAVRO_COM_CALL download(com::VARIANT* result) = 0;
  virtual com::HRESULT KAVRO_COM_CALL mediaplay(com::VARIANT* result) = 0;

 protected:
  ~_mox() = default;
};

}  // namespace component

#endif  // KAVRO_COMPONENT_MOX_INTERFACE_H_
