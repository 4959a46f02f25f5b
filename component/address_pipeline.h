// The work of realplay, download and mediaplay: check the request, price the view, check and
// charge the member, log the hand-out and build the protected address.
#ifndef KAVRO_COMPONENT_ADDRESS_PIPELINE_H_
#define KAVRO_COMPONENT_ADDRESS_PIPELINE_H_

#include "component/login_script.h"
#include "platform/clock.h"
#include "base/value.h"

namespace component {

// Runs one request of `page` on this thread's page binding, reading the local date and time from
// `now`. Returns the address text, or empty after a refusal (whose reply has then been written
// and the response ended). Any other failure throws base::Error.
base::Value ResolveAddress(AddressPage page, const platform::Clock& now);

}  // namespace component

#endif  // KAVRO_COMPONENT_ADDRESS_PIPELINE_H_
