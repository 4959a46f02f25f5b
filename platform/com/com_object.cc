/*
 * Turns member names into dispatch ids, and an id back into a call of one C++ function. The
 * constructor numbers the names, FindMemberIds searches that table for GetIDsOfNames, and Invoke
 * checks the id, restores the argument order and calls Dispatch.
 */
#include "platform/com/com_object.h"

#include <utility>

namespace com {

HRESULT FindMemberIds(std::span<const Member> members, LPOLESTR* names, UINT count, DISPID* ids) {
  if (names == nullptr || ids == nullptr) return E_POINTER;
  HRESULT hr = S_OK;
  for (UINT i = 0; i < count; ++i) {
    ids[i] = DISPID_UNKNOWN;
    if (i == 0 && names[i] != nullptr) {
      for (const Member& member : members) {
        if (NamesEqual(names[i], member.name)) ids[i] = member.id;
      }
    }
    if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

DispatchObject::DispatchObject(std::vector<std::string> names, std::string_view default_member)
    : names_(std::move(names)) {
  members_.reserve(names_.size());
  for (size_t i = 0; i < names_.size(); ++i) {
    // The view points into names_, which is const and already filled, so it holds for the object's
    // life.
    members_.push_back({names_[i], static_cast<DISPID>(i + 1)});
    if (!default_member.empty() && names_[i] == default_member) {
      default_id_ = static_cast<DISPID>(i + 1);
    }
  }
}

HRESULT KAVRO_COM_CALL DispatchObject::Invoke(DISPID id, REFIID /*riid*/, LCID /*lcid*/, WORD flags,
                                              DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                                              UINT* /*arg_err*/) {
  // Without a default member this gives DISPID_UNKNOWN (-1), which the range check rejects.
  if (id == DISPID_VALUE) id = default_id_;
  if (id < 1 || static_cast<size_t>(id) > names_.size()) return DISP_E_MEMBERNOTFOUND;
  if (result != nullptr) VariantInit(result);
  // The binary boundary: an error goes back to the caller as EXCEPINFO, who raises it again.
  return CallGuarded(excep, [&] {
    std::vector<Variant> args;
    if (params != nullptr) {
      args.reserve(params->cArgs);
      // For f(a, b) rgvarg is {b, a}: i runs 2, 1 and pushes a, then b.
      for (UINT i = params->cArgs; i > 0; --i) args.push_back(Deref(params->rgvarg[i - 1]));
    }
    Variant answer = Dispatch(static_cast<size_t>(id - 1), flags, args);
    if (result != nullptr) answer.DetachTo(result);
  });
}

}  // namespace com
