// Building the address handed out: the server's base address ended by "/", with the server's
// current credentials put in after the scheme and its two slashes.
#ifndef KAVRO_COMPONENT_ADDRESS_TEXT_H_
#define KAVRO_COMPONENT_ADDRESS_TEXT_H_

#include <string>

#include "base/value.h"

namespace component {

// `base` with a "/" appended unless it already ends in one.
std::string WithTrailingSlash(const std::string& base);

// Whether the server's addresses carry credentials: its switch is neither Null nor empty.
bool CredentialsWanted(const base::Value& credential_switch);

// Puts `name` ":" `password` "@" into `base` after p characters, p being the position (from 1) of
// the first ":" plus 2, or 2 when there is none: for "scheme://host/..." right after the slashes.
// Characters are counted as UTF-8 characters; Null name or password join as empty text.
std::string SpliceCredentials(const std::string& base, const base::Value& name,
                              const base::Value& password);

}  // namespace component

#endif  // KAVRO_COMPONENT_ADDRESS_TEXT_H_
