// The page objects of the page host, as the page component sees them: which IDispatch members of
// the scripting context and of the Response, Request and Application objects the component calls,
// with what arguments and what it expects back. The page host implements these objects (for
// instance on com::DispatchObject, com_object.h); the component calls them only through the
// functions below, so both sides agree on one set of names and shapes.
//
// Every member is found by name (GetIDsOfNames, without regard to case) and called through
// Invoke; arguments and results are VARIANTs of com.h, text being VT_BSTR (UTF-8).
//
//   ScriptingContext (the argument of mox.onstartpage)
//     "Response", "Request", "Server", "Application", "Session"   DISPATCH_PROPERTYGET, no
//         arguments -> VT_DISPATCH (the page's object; a host without such an object answers
//         VT_DISPATCH null or VT_EMPTY: the component then holds Nothing in that slot).
//
//   Response
//     "Write"(text: VT_BSTR)      DISPATCH_METHOD: appends the text to the page output as it is.
//     "End"()                     DISPATCH_METHOD: ends the response; later Writes are dropped
//                                 and succeed, so that a page may end and still write.
//     "AppendToLog"(text: VT_BSTR)
//                                 DISPATCH_METHOD: adds the text (its first 80 bytes) to the
//                                 request's entry in the host's access log, after a blank. The
//                                 component tells what a request came to this way:
//                                 "outcome=<outcome>" and, for a charge, "points=<price>".
//     "Cookies"(name: VT_BSTR) = value: VT_BSTR
//                                 DISPATCH_PROPERTYPUT, the script form Response.Cookies(name) =
//                                 value: rgvarg[0] is the value (named DISPID_PROPERTYPUT),
//                                 rgvarg[1] the name. Sets the value of the response cookie; the
//                                 host sends it as Set-Cookie with the value percent-encoded.
//
//   Request
//     "Item"(name: VT_BSTR)       DISPATCH_PROPERTYGET -> VT_BSTR: the value of that name in
//                                 the first of the query string, the form, the cookies and the
//                                 server variables that holds it (a name given more than once
//                                 there: its values joined by ", "; of cookies, the first);
//                                 the empty text (or VT_EMPTY) when none holds it.
//     "Cookies"(name: VT_BSTR)    DISPATCH_PROPERTYGET -> VT_BSTR: the received cookie's value,
//                                 percent-decoded; the empty text when absent.
//                                 Item and Cookies answer VT_NULL for a value whose bytes are no
//                                 text in the site's code page, or hold a NUL: such a value is
//                                 no text at all, and must not pass for one.
//     "ServerVariables"(name: VT_BSTR)
//                                 DISPATCH_PROPERTYGET -> VT_BSTR; names without regard to case;
//                                 "Remote_Addr" is the peer's address. Empty text when unknown.
//
//   Application
//     "Value"(name: VT_BSTR)      DISPATCH_PROPERTYGET -> the application variable (VT_BSTR), or
//                                 VT_EMPTY when it is not set. Besides the site's own variables
//                                 the host supplies "database_timeout" (kDatabaseTimeout): how
//                                 many whole seconds a database call of the component may wait.
//
// The functions below call the objects they are given from the calling thread only.
//
// A page object reports a failure as DISP_E_EXCEPTION with EXCEPINFO (com_call.h); the component
// lets it end the running operation with that error.
#ifndef KAVRO_PLATFORM_COM_ASP_H_
#define KAVRO_PLATFORM_COM_ASP_H_

#include <optional>
#include <string>
#include <string_view>

#include "base/value.h"
#include "platform/com/com.h"
#include "platform/com/com_call.h"

namespace asp {

// Member names, for the host's name tables.
inline constexpr std::string_view kResponse = "Response";
inline constexpr std::string_view kRequest = "Request";
inline constexpr std::string_view kServer = "Server";
inline constexpr std::string_view kApplication = "Application";
inline constexpr std::string_view kSession = "Session";

// The application variable through which the host gives its database timeout.
inline constexpr std::string_view kDatabaseTimeout = "database_timeout";
inline constexpr std::string_view kWrite = "Write";
inline constexpr std::string_view kEnd = "End";
inline constexpr std::string_view kAppendToLog = "AppendToLog";
inline constexpr std::string_view kCookies = "Cookies";
inline constexpr std::string_view kItem = "Item";
inline constexpr std::string_view kServerVariables = "ServerVariables";
inline constexpr std::string_view kValue = "Value";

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

inline void SetCookie(com::IDispatch* response, std::string_view name, std::string_view value) {
  com::PutProperty(response, kCookies, {com::Variant(name)}, com::Variant(value));
}

// A request value: its text (empty when absent), or nullopt for one that is no text (VT_NULL).
inline std::optional<std::string> RequestItem(com::IDispatch* request, std::string_view name) {
  const base::Value value =
      com::ToValue(com::GetProperty(request, kItem, {com::Variant(name)}).raw());
  if (value.IsNull()) return std::nullopt;
  return value.ToText();
}

inline std::optional<std::string> RequestCookie(com::IDispatch* request, std::string_view name) {
  const base::Value value =
      com::ToValue(com::GetProperty(request, kCookies, {com::Variant(name)}).raw());
  if (value.IsNull()) return std::nullopt;
  return value.ToText();
}

inline std::string ServerVariable(com::IDispatch* request, std::string_view name) {
  return com::ToValue(com::GetProperty(request, kServerVariables, {com::Variant(name)}).raw())
      .ToText();
}

inline base::Value ApplicationValue(com::IDispatch* application, std::string_view name) {
  return com::ToValue(com::GetProperty(application, kValue, {com::Variant(name)}).raw());
}

}  // namespace asp

#endif  // KAVRO_PLATFORM_COM_ASP_H_
