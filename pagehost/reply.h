// Turning what a page produced into the HTTP reply: the component's own writes (text/html), or
// its result (text/plain), its cookies as Set-Cookie, and a failed operation as status 500.
#ifndef KAVRO_PAGEHOST_REPLY_H_
#define KAVRO_PAGEHOST_REPLY_H_

#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "pagehost/url_text.h"

namespace pagehost {

// What the page's Response object collected, in UTF-8.
struct PageOutput {
  std::string written;  // every Write, in order
  bool ended = false;   // End was called: nothing more goes out
  NameValues cookies;   // Cookies(name) = value, each name once, in the order first set
  std::string log;      // every AppendToLog, in order, each after a blank
};

struct HttpReply {
  int status = 200;
  std::string content_type;
  std::string body;                                          // in the reply code page
  std::vector<std::string> set_cookies;                      // values of Set-Cookie headers
  std::vector<std::pair<std::string, std::string>> headers;  // any others (Allow)
  bool close_connection = false;  // no further request is read on the connection
  // What the page added to its access line ("outcome=handed-out points=10"), never sent.
  std::string log;
  bool database_error = false;  // the page failed on the database (a driver's SQLSTATE)
};

// A page that ran to its end. What the component wrote goes out as written (text/html), the
// result after it unless the response was ended; a page that wrote nothing answers with its
// result alone (text/plain).
HttpReply PageReply(const PageOutput& output, const std::string& result,
                    const std::string& codepage);

// A failed operation: 500, "error <number>: <description> (request <id>)". The description must
// already be fit to show (failure_text.h).
HttpReply FailureReply(const base::Error& error, const std::string& request_id,
                       const std::string& codepage);

// A short plain-text reply of the host's own ("method not allowed").
HttpReply HostReply(int status, const std::string& text);

}  // namespace pagehost

#endif  // KAVRO_PAGEHOST_REPLY_H_
