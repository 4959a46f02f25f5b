// One ASP page run the way IIS runs it, for the tests of kavrosp.dll under Wine: the page's
// VBScript runs in the system's script engine (IActiveScript) with the page objects of the Linux
// page host (pagehost/page_objects.h, which have ASP's shapes) as its Request, Response,
// Application and Session, and a Server whose CreateObject makes an object of a registered class
// the way ASP does: it calls the object's OnStartPage with the page's scripting context, and the
// page's end calls OnEndPage on every object so made. The script reports what it got through the
// named item Stand: Stand.Result value, Stand.Error number, description.
//
// Thread rule: a page runs on the calling thread, which must have entered a single-threaded
// apartment (CoInitializeEx with COINIT_APARTMENTTHREADED).
#ifndef KAVRO_TESTS_ASPSTAND_SCRIPT_PAGE_WIN32_H_
#define KAVRO_TESTS_ASPSTAND_SCRIPT_PAGE_WIN32_H_

#include <optional>
#include <string>

#include "pagehost/config.h"
#include "pagehost/page_request.h"
#include "pagehost/reply.h"

namespace aspstand {

struct PageResult {
  pagehost::PageOutput output;  // what the page and its objects wrote, the cookies they set
  // What the script handed to Stand.Result: its text, or nullopt for Empty (kind "empty").
  bool has_result = false;
  std::string result_kind;  // "empty", "null", "text"
  std::string result;
  // What the script handed to Stand.Error (Err.Number, Err.Description).
  bool has_error = false;
  long error_number = 0;
  std::string error_description;
  // An error the engine reported itself (a script that did not run to its end).
  std::string script_error;
  int objects_created = 0;
};

// Runs `script` (VBScript) for `request` with the application variables `application`.
PageResult RunScriptPage(const std::string& script, const pagehost::PageRequest& request,
                         const pagehost::Variables& application);

}  // namespace aspstand

#endif  // KAVRO_TESTS_ASPSTAND_SCRIPT_PAGE_WIN32_H_
