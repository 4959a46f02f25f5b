// Turning what a page produced into the HTTP reply: the component's own writes (text/html), or
// its result (text/plain), its cookies as Set-Cookie, and a failed operation as status 500.
#ifndef KAVRO_PAGEHOST_REPLY_H_
#define KAVRO_PAGEHOST_REPLY_H_

#include <string>
#include <vector>

#include "pagehost/url_text.h"

namespace pagehost {

// What the page's Response object collected, in UTF-8.
struct PageOutput {
  std::string written;  // every Write, in order
  bool ended = false;   // End was called: nothing more goes out
  NameValues cookies;   // Cookies(name) = value, each name once, in the order first set
};

struct HttpReply {
  int status = 200;
  std::string content_type;
  std::string body;                      // in the reply code page
  std::vector<std::string> set_cookies;  // values of Set-Cookie headers
};

// A page that ran to its end. What the component wrote goes out as written (text/html), the
// result after it unless the response was ended; a page that wrote nothing answers with its
// result alone (text/plain).
HttpReply PageReply(const PageOutput& output, const std::string& result,
                    const std::string& codepage);

// A failed operation: 500, "error <number>: <description>". Every text of `secrets` that appears
// in the description is blotted out, whatever the component put there.
HttpReply FailureReply(long number, const std::string& description,
                       const std::vector<std::string>& secrets, const std::string& codepage);

// The texts of an ODBC connection string that must never be shown: the string itself and the
// values of its PWD / Password keys (a braced value both as written and with "}}" as one "}").
std::vector<std::string> ConnectionSecrets(const std::string& connection_string);

}  // namespace pagehost

#endif  // KAVRO_PAGEHOST_REPLY_H_
