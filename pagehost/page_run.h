// Running one page request against the component: one object per request, created from the
// class factory, onstartpage with the page's scripting context, the operation, onendpage,
// release. The component's failure is thrown, as base::Error, after onendpage.
#ifndef KAVRO_PAGEHOST_PAGE_RUN_H_
#define KAVRO_PAGEHOST_PAGE_RUN_H_

#include <string>

#include "pagehost/config.h"
#include "pagehost/page_request.h"
#include "pagehost/reply.h"
#include "platform/com/com.h"

namespace pagehost {

// `factory` stays the caller's; `config` supplies the application variables and the code page.
HttpReply RunPage(com::IClassFactory* factory, const std::string& operation,
                  const PageRequest& request, const HostConfig& config);

}  // namespace pagehost

#endif  // KAVRO_PAGEHOST_PAGE_RUN_H_
