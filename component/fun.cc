/*
 * Gives the component's operations the ASP objects of the page running on the current thread.
 * BindPage has to run on that thread before the accessors or ShowError are used; UnbindPage gives
 * the references back. Server and Session are bound with the rest but have no accessor.
 */
#include "component/fun.h"

#include <string_view>

#include "base/error.h"
#include "platform/com/asp.h"

namespace component::fun {

namespace {

// The order fixes the order of binding and release and must match kSlotNames; kSlots comes last
// because it is the count.
enum Slot { kResponse, kRequest, kServer, kApplication, kSession, kSlots };

constexpr std::string_view kSlotNames[kSlots] = {asp::kResponse, asp::kRequest, asp::kServer,
                                                 asp::kApplication, asp::kSession};

// This thread's page objects; each non-null one holds a reference.
thread_local com::IDispatch* t_binding[kSlots] = {};

// Puts `object` (whose reference the slot takes over) in the slot and releases what it held.
void Replace(Slot slot, com::IDispatch* object) {
  com::IDispatch* old = t_binding[slot];
  // The slot is updated before the release, since the release may destroy the old object and run
  // further code, which must not find it still bound.
  t_binding[slot] = object;
  if (old != nullptr) old->Release();
}

com::IDispatch* Bound(Slot slot) {
  if (t_binding[slot] == nullptr) {
    throw base::Error(base::kObjectNotSet,
                      "Object variable not set: no page object is bound on this thread");
  }
  return t_binding[slot];
}

}  // namespace

void BindPage(com::IDispatch* context) {
  for (int slot = 0; slot < kSlots; ++slot) {
    com::Ptr<com::IDispatch> object = asp::ContextObject(context, kSlotNames[slot]);
    com::IDispatch* taken = object.get();
    // The local Ptr drops its reference at the end of each pass, so the slot needs one of its own.
    // A null object simply empties the slot.
    if (taken != nullptr) taken->AddRef();
    Replace(static_cast<Slot>(slot), taken);
  }
}

void UnbindPage() {
  for (int slot = 0; slot < kSlots; ++slot) Replace(static_cast<Slot>(slot), nullptr);
}

com::IDispatch* Response() { return Bound(kResponse); }
com::IDispatch* Request() { return Bound(kRequest); }
com::IDispatch* Application() { return Bound(kApplication); }

void ShowError(const std::string& message) {
  // Looked up once, before any output, so an unbound thread fails without a partial script.
  com::IDispatch* response = Response();
  asp::Write(response, "<script language='javascript'>\r");
  asp::Write(response, "alert('" + message + "');\r");
  asp::Write(response, "window.close();\r");
  asp::Write(response, "</script>\r");
  asp::End(response);
}

void LogServerError(stores::Connection& connection, const std::string& message) {
  connection.Execute("INSERT INTO errdata (neirong) VALUES (?)", {base::Value(message)});
}

}  // namespace component::fun
