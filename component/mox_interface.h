// _mox: the dual interface of class mox. Its five operations follow the seven slots of IDispatch
// in this order; the same operations are reached through Invoke by the dispatch identifiers of
// ids.h. A failed vtable call returns the error's number as an automation error
// (com::ScodeFromErrorNumber); a failed Invoke also returns its description in EXCEPINFO.
#ifndef KAVRO_COMPONENT_MOX_INTERFACE_H_
#define KAVRO_COMPONENT_MOX_INTERFACE_H_

#include "platform/com/com.h"

namespace component {

struct _mox : com::IDispatch {  // NOLINT(bugprone-reserved-identifier): the interface's own name
  // `mys`: the page's scripting context, by reference.
  virtual com::HRESULT onstartpage(com::IDispatch** mys) = 0;
  virtual com::HRESULT onendpage() = 0;
  // `result` receives the address text, or VT_EMPTY after a refusal.
  virtual com::HRESULT realplay(com::VARIANT* result) = 0;
  virtual com::HRESULT download(com::VARIANT* result) = 0;
  virtual com::HRESULT mediaplay(com::VARIANT* result) = 0;

 protected:
  ~_mox() = default;
};

}  // namespace component

#endif  // KAVRO_COMPONENT_MOX_INTERFACE_H_
