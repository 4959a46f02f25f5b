// Running one page request: against the component (RunPage: one object per request, created from
// the class factory, onstartpage with the page's scripting context, the operation, onendpage,
// release), and the host's edge around whatever runs a page (AnswerPage), where every failure of
// the page becomes its failure reply. Called on a worker thread; both functions keep nothing
// between calls.
#ifndef KAVRO_PAGEHOST_PAGE_RUN_H_
#define KAVRO_PAGEHOST_PAGE_RUN_H_

#include <string>
#include <vector>

#include "pagehost/config.h"
#include "pagehost/http_request.h"
#include "pagehost/http_server.h"
#include "pagehost/page_request.h"
#include "pagehost/reply.h"
#include "platform/com/com.h"
#include "platform/com/com_call.h"

namespace pagehost {

// An object of the page class from `factory` (which stays the caller's); throws base::Error
// (com::kCannotCreateObject) when the factory makes none.
com::Ptr<com::IDispatch> CreatePageObject(com::IClassFactory* factory);

// `factory` stays the caller's; `config` supplies the application variables and the code page.
// The component's failure is thrown, as base::Error, after onendpage.
HttpReply RunPage(com::IClassFactory* factory, const std::string& operation,
                  const PageRequest& request, const HostConfig& config);

// The reply to one request of `operation`: what `run` gives for it. Whatever the page throws (the
// component's error, an allocation or a system call of the host's that failed) ends here: the
// visitor gets the failure reply with the request id and a description without connection
// details, and standard error the failure line without any of `secrets`. Never throws: when even
// the failure reply cannot be made, the reply is a bare 500.
HttpReply AnswerPage(const PageRunner& run, const std::string& operation, const RawRequest& raw,
                     const HostConfig& config, const std::vector<std::string>& secrets,
                     const std::string& request_id) noexcept;

}  // namespace pagehost

#endif  // KAVRO_PAGEHOST_PAGE_RUN_H_
