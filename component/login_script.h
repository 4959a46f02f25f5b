// The reply that sends a visitor without login to the site's login page, which brings the visitor
// back to the same address operation once logged in.
#ifndef KAVRO_COMPONENT_LOGIN_SCRIPT_H_
#define KAVRO_COMPONENT_LOGIN_SCRIPT_H_

#include <string>
#include <string_view>

#include "component/address_pipeline.h"

namespace component {

// The redirect text written before the requested address number.
std::string_view RedirectText(AddressPage page);

// Writes the login script to the bound Response, four writes each ended by a carriage return
// alone, then ends the response. `id` and `id1` go into the login page's query as received.
void WriteLoginScript(AddressPage page, const std::string& id, const std::string& id1);

}  // namespace component

#endif  // KAVRO_COMPONENT_LOGIN_SCRIPT_H_
