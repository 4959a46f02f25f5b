// Percent-encoding in the forms the site's pages and browsers already read and write: the cookie
// values the host sends, and the query strings, form bodies and cookie values it receives.
// Everything here works on bytes in the reply code page; conversion to and from UTF-8 happens
// around it (page_request.h for what arrives, reply.h for what leaves). Plain functions.
#ifndef KAVRO_PAGEHOST_URL_TEXT_H_
#define KAVRO_PAGEHOST_URL_TEXT_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pagehost {

using NameValues = std::vector<std::pair<std::string, std::string>>;

// Letters and digits stay, a blank becomes "+", every other byte becomes "%XX" (upper-case hex),
// the form the site's pages and browsers read back from a Set-Cookie value: "4.5" goes out as
// "4%2E5".
std::string EncodeCookieValue(std::string_view bytes);

// `bytes` as a log line may show them: printable ASCII stays, every other byte and "%" become
// "%XX", and so does a blank unless `keep_blanks`. No line can be forged or split through it.
std::string LogText(std::string_view bytes, bool keep_blanks);

// "+" becomes a blank and "%XX" its byte; a "%" without two hex digits stays as it is.
std::string DecodeUrlText(std::string_view text);

// Splits "a=1&b=2" (a query string or an application/x-www-form-urlencoded body) into decoded
// pairs, in order; a part without "=" is a name with an empty value; empty parts are skipped.
NameValues ParseUrlEncoded(std::string_view text);

// Splits a Cookie request header ("a=1; b=2") into pairs with the values decoded.
NameValues ParseCookieHeader(std::string_view header);

}  // namespace pagehost

#endif  // KAVRO_PAGEHOST_URL_TEXT_H_
