#include "component/fun.h"

#include "base/error.h"
#include "platform/com/asp.h"

namespace component::fun {

namespace {

com::IDispatch* Bound(const com::Ptr<com::IDispatch>& slot) {
  if (!slot) {
    throw base::Error(base::kObjectNotSet,
                      "Object variable not set: no page object is bound on this thread");
  }
  return slot.get();
}

}  // namespace

PageBinding& Binding() {
  thread_local PageBinding binding;
  return binding;
}

void BindPage(com::IDispatch* context) {
  PageBinding& b = Binding();
  b.Response = asp::ContextObject(context, asp::kResponse);
  b.Request = asp::ContextObject(context, asp::kRequest);
  b.Server = asp::ContextObject(context, asp::kServer);
  b.Application = asp::ContextObject(context, asp::kApplication);
  b.Session = asp::ContextObject(context, asp::kSession);
}

void UnbindPage() {
  PageBinding& b = Binding();
  b.Response.Reset();
  b.Request.Reset();
  b.Server.Reset();
  b.Application.Reset();
  b.Session.Reset();
}

com::IDispatch* Response() { return Bound(Binding().Response); }
com::IDispatch* Request() { return Bound(Binding().Request); }
com::IDispatch* Application() { return Bound(Binding().Application); }

void ShowError(const std::string& message) {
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
