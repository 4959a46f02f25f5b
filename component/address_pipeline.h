// The work of realplay, download and mediaplay: check the request, price the view, check and
// charge the member, log the hand-out and build the protected address.
#ifndef KAVRO_COMPONENT_ADDRESS_PIPELINE_H_
#define KAVRO_COMPONENT_ADDRESS_PIPELINE_H_

#include "base/value.h"
#include "platform/clock.h"

namespace component {

// The page an address operation serves: realplay, download or mediaplay. The three run the same
// rules; the page decides only where a visitor without login is sent back to.
enum class AddressPage { kRealPlay, kDownload, kMediaPlay };

// Runs one request of `page` on this thread's page binding, reading the local date and time from
// `now`. Returns the address text, or empty after a refusal (whose reply has then been written
// and the response ended). Any other failure throws base::Error.
base::Value ResolveAddress(AddressPage page, const platform::Clock& now);

}  // namespace component

#endif  // KAVRO_COMPONENT_ADDRESS_PIPELINE_H_
