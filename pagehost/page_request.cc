/*
 * Looks up names in a request's collections and turns the bytes found into text. Each lookup goes
 * through Find, which encodes the asked name into the request's code page, compares it with the
 * raw keys and decodes only the value it returns. LookupItem chains these lookups in a fixed
 * order.
 */
#include "pagehost/page_request.h"

#include <optional>

#include "base/error.h"
#include "base/text.h"
#include "platform/files/codepage.h"

namespace pagehost {
namespace {

// Letters compare without regard to case only in plain ASCII names: in a double-byte code page
// the second byte of a character can look like a letter.
bool SameRequestName(std::string_view received, std::string_view asked) {
  // In CP936 the bytes 81 41 and 81 61 are two different characters, yet differ only as "A" and
  // "a" do.
  if (base::IsAscii(received) && base::IsAscii(asked)) return base::EqualNoCase(received, asked);
  return received == asked;
}

std::optional<std::string> Encoded(std::string_view name, const std::string& codepage) {
  try {
    return platform::ToCodePage(name, codepage);
  } catch (const base::Error&) {  // a name no request of this code page can carry
    // Find reports such a name as absent rather than failing the page.
    return std::nullopt;
  }
}

PageValue Decoded(std::string_view bytes, const std::string& codepage) {
  // Checked first because a NUL can decode without error, and "alice\0x" could then pass for
  // "alice" wherever text ends at a NUL.
  if (bytes.find('\0') != std::string_view::npos) return {PageValue::kUnreadable, {}};
  try {
    return {PageValue::kText, platform::FromCodePage(bytes, codepage)};
  } catch (const base::Error&) {
    return {PageValue::kUnreadable, {}};
  }
}

PageValue Find(const NameValues& collection, std::string_view name, const std::string& codepage,
               bool first_only) {
  const std::optional<std::string> wanted = Encoded(name, codepage);
  if (!wanted) return {};
  // Being optional, it tells a name with an empty value, which is present, from a name not found.
  std::optional<std::string> joined;
  for (const auto& [key, value] : collection) {
    if (!SameRequestName(key, *wanted)) continue;
    if (joined) {
      *joined += ", ";
      *joined += value;
    } else {
      joined = value;
    }
    if (first_only) break;
  }
  if (!joined) return {};
  return Decoded(*joined, codepage);
}

}  // namespace

PageValue FindValue(const NameValues& collection, std::string_view name,
                    const std::string& codepage) {
  return Find(collection, name, codepage, false);
}

PageValue FindCookie(const PageRequest& request, std::string_view name) {
  return Find(request.cookies, name, request.codepage, true);
}

PageValue FindServerVariable(const PageRequest& request, std::string_view name) {
  return Find(request.server_variables, name, request.codepage, true);
}

PageValue LookupItem(const PageRequest& request, std::string_view name) {
  for (const NameValues* collection : {&request.query_string, &request.form}) {
    PageValue value = FindValue(*collection, name, request.codepage);
    // Only an absent name moves the search on. An empty or unreadable value in the query string
    // ends it, so a form field or cookie cannot take its place.
    if (value.kind != PageValue::kAbsent) return value;
  }
  PageValue cookie = FindCookie(request, name);
  if (cookie.kind != PageValue::kAbsent) return cookie;
  return FindServerVariable(request, name);
}

}  // namespace pagehost
