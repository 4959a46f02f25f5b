// The page objects as the page component sees them: which IDispatch members of the scripting
// context and of the Response, Request and Application objects the component calls, with what
// arguments and what it expects back. They are the shapes of the ASP host's own objects, so that
// the component runs unchanged inside it on Windows; the Linux page host (pagehost/page_objects.h)
// and the component's test fakes give their objects the same shapes, so that the Linux build
// runs the very same calls.
//
// Every member is found by name (com::FindMember: GetIDsOfNames without regard to case, or
// IDispatchEx::GetDispID) and called through Invoke; a default member is called as DISPID_VALUE.
// Arguments and results are VARIANTs, text being VT_BSTR.
//
//   ScriptingContext (the argument of mox.onstartpage)
//     Response, Request, Server, Application, Session       property get, no arguments ->
//         VT_DISPATCH (a host without such an object answers Nothing or VT_EMPTY: the component
//         then holds Nothing in that slot).
//
//   Response
//     Write(VARIANT text)          method: appends the text to the page output as it is.
//     End()                        method: ends the response; later Writes are dropped.
//     AppendToLog(VARIANT text)    method: adds the text (its first 80 bytes) to the request's
//                                  entry in the host's access log, after a blank. The
//                                  component tells what a request came to this way:
//                                  "outcome=<outcome>" and, for a charge, "points=<price>".
//     Cookies                      property get, no arguments -> the response's cookies, whose
//                                  Item(VARIANT name) gives the write-cookie of that name; the
//                                  write-cookie's default member, put with the value, sets it
//                                  (the script form Response.Cookies(name) = value).
//
//   Request
//     Item(name)                   the default member (the script form Request(name)) -> a list
//                                  of strings: the values of that name in the first of the query
//                                  string, the form, the cookies and the server variables that
//                                  holds it; its default member, read without arguments, gives
//                                  them as one text (several joined by ", "), Empty when none
//                                  holds the name.
//     Cookies, ServerVariables     property get, no arguments -> a dictionary whose Item(VARIANT
//                                  name) gives the received cookie (an object whose default
//                                  member is its text) or the server variable (a list of
//                                  strings); Empty text when absent. "Remote_Addr" is the
//                                  client's address.
//     The Linux page host answers Null (no text) in place of a value whose bytes are no text in
//     the site's code page, or that holds a NUL: such a value must never pass for one.
//
//   Application
//     Value(name)                  property get, the default member -> the application variable,
//                                  Empty when it is not set. Besides the site's own variables the
//                                  Linux page host supplies "database_timeout" (kDatabaseTimeout):
//                                  how many whole seconds a database call of the component may
//                                  wait.
//
// The functions below call the objects they are given from the calling thread only. A page
// object reports a failure as DISP_E_EXCEPTION with EXCEPINFO (com_call.h); the component lets it
// end the running operation with that error.
#ifndef KAVRO_PLATFORM_COM_ASP_H_
#define KAVRO_PLATFORM_COM_ASP_H_

#include <optional>
#include <string>
#include <string_view>

#include "base/value.h"
#include "platform/com/com.h"
#include "platform/com/com_call.h"

namespace asp {

// Member names, for the hosts' name tables.
inline constexpr std::string_view kResponse = "Response";
inline constexpr std::string_view kRequest = "Request";
inline constexpr std::string_view kServer = "Server";
inline constexpr std::string_view kApplication = "Application";
inline constexpr std::string_view kSession = "Session";

inline constexpr std::string_view kWrite = "Write";
inline constexpr std::string_view kEnd = "End";
inline constexpr std::string_view kAppendToLog = "AppendToLog";
inline constexpr std::string_view kCookies = "Cookies";
inline constexpr std::string_view kItem = "Item";
inline constexpr std::string_view kServerVariables = "ServerVariables";
inline constexpr std::string_view kQueryString = "QueryString";
inline constexpr std::string_view kForm = "Form";
inline constexpr std::string_view kValue = "Value";
inline constexpr std::string_view kCount = "Count";

// The application variable through which the Linux page host gives its database timeout.
inline constexpr std::string_view kDatabaseTimeout = "database_timeout";

// The calls, each throwing base::Error when the object is Nothing (kObjectNotSet) or the call
// fails.

// One of the scripting context's five objects; null for Nothing.
inline com::Ptr<com::IDispatch> ContextObject(com::IDispatch* context, std::string_view name) {
  return com::ToObject(com::GetProperty(context, name).raw());
}

inline void Write(com::IDispatch* response, std::string_view text) {
  com::CallMethod(response, kWrite, {com::Variant(text)});
}

inline void End(com::IDispatch* response) { com::CallMethod(response, kEnd); }

inline void AppendToLog(com::IDispatch* response, std::string_view text) {
  com::CallMethod(response, kAppendToLog, {com::Variant(text)});
}

// Response.Cookies(name) = value.
inline void SetCookie(com::IDispatch* response, std::string_view name, std::string_view value) {
  const com::Ptr<com::IDispatch> cookies =
      com::ToObject(com::GetProperty(response, kCookies).raw());
  const com::Ptr<com::IDispatch> cookie =
      com::ToObject(com::GetProperty(cookies.get(), kItem, {com::Variant(name)}).raw());
  if (!cookie) throw base::Error(base::kObjectNotSet, "Object variable not set");
  com::CallId(cookie.get(), DISPID_VALUE, DISPATCH_PROPERTYPUT, {com::Variant(value)});
}

// Request(name): its text (empty when absent), or nullopt for one that is no text (Null).
inline std::optional<std::string> RequestItem(com::IDispatch* request, std::string_view name) {
  return com::TextOf(com::GetProperty(request, kItem, {com::Variant(name)}));
}

// Request.Cookies(name), the same way.
inline std::optional<std::string> RequestCookie(com::IDispatch* request, std::string_view name) {
  const com::Ptr<com::IDispatch> cookies = com::ToObject(com::GetProperty(request, kCookies).raw());
  return com::TextOf(com::GetProperty(cookies.get(), kItem, {com::Variant(name)}));
}

// Request.ServerVariables(name); a value that is no text reads as the empty text.
inline std::string ServerVariable(com::IDispatch* request, std::string_view name) {
  const com::Ptr<com::IDispatch> variables =
      com::ToObject(com::GetProperty(request, kServerVariables).raw());
  return com::TextOf(com::GetProperty(variables.get(), kItem, {com::Variant(name)}))
      .value_or(std::string());
}

// Application(name).
inline base::Value ApplicationValue(com::IDispatch* application, std::string_view name) {
  return com::ToValue(com::GetProperty(application, kValue, {com::Variant(name)}).raw());
}

}  // namespace asp

#endif  // KAVRO_PLATFORM_COM_ASP_H_
