// The page objects of one request, as IDispatch objects speaking the protocol of
// platform/com/asp.h: the ScriptingContext handed to onstartpage and its Response, Request, Server,
// Application and Session. Response collects the page's output and cookies in the request's
// PageState; Request answers from the request's collections; Application from the settings file.
#ifndef KAVRO_PAGEHOST_PAGE_OBJECTS_H_
#define KAVRO_PAGEHOST_PAGE_OBJECTS_H_

#include <memory>

#include "pagehost/config.h"
#include "pagehost/page_request.h"
#include "pagehost/reply.h"
#include "platform/com/com_call.h"

namespace pagehost {

// What one request's objects share. The objects keep it alive, so a reference the component
// holds on to past its page stays valid.
struct PageState {
  PageRequest request;
  PageOutput output;
};

// `application` must outlive the objects (the host's settings live as long as the process).
com::Ptr<com::IDispatch> MakeScriptingContext(const std::shared_ptr<PageState>& state,
                                              const Variables* application);

// "Wrong number of arguments or invalid property assignment".
inline constexpr long kWrongArguments = 450;

}  // namespace pagehost

#endif  // KAVRO_PAGEHOST_PAGE_OBJECTS_H_
