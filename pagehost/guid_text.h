// GUIDs as the registry writes them: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#ifndef KAVRO_PAGEHOST_GUID_TEXT_H_
#define KAVRO_PAGEHOST_GUID_TEXT_H_

#include <optional>
#include <string_view>

#include "platform/com/com.h"

namespace pagehost {

// Hex digits of either case; braces required. nullopt for anything else.
std::optional<com::GUID> ParseGuid(std::string_view text);

}  // namespace pagehost

#endif  // KAVRO_PAGEHOST_GUID_TEXT_H_
