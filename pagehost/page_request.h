// What a page sees of its HTTP request: the collections of the Request object (query string,
// form, cookies, server variables) as received, percent-decoded but still in the site's code
// page, and its item lookup. A value becomes text only when a page asks for it, so that bytes a
// page never reads (a stranger's cookie, a header) can never fail it. Plain values: safe to read
// from any thread.
#ifndef KAVRO_PAGEHOST_PAGE_REQUEST_H_
#define KAVRO_PAGEHOST_PAGE_REQUEST_H_

#include <string>
#include <string_view>

#include "pagehost/url_text.h"

namespace pagehost {

struct PageRequest {
  std::string codepage = "UTF-8";  // of every name and value below
  NameValues query_string;
  NameValues form;
  NameValues cookies;           // in the order received
  NameValues server_variables;  // REMOTE_ADDR, REQUEST_METHOD, HTTP_<header>, ...
};

// A value as a page reads it. kUnreadable: the bytes are not text in the code page, or hold a
// NUL, which no text of the site does; such a value must never pass for another one.
struct PageValue {
  enum Kind { kAbsent, kText, kUnreadable };
  Kind kind = kAbsent;
  std::string text;  // kText: UTF-8
};

// The value of `name` (UTF-8, letters compared without regard to case) in one collection. A name
// given several times yields its values joined by ", ", except in `cookies`, where the first one
// counts: a browser sends the cookie of the most specific path first.
PageValue FindValue(const NameValues& collection, std::string_view name,
                    const std::string& codepage);
PageValue FindCookie(const PageRequest& request, std::string_view name);
PageValue FindServerVariable(const PageRequest& request, std::string_view name);

// Request(name): the query string, then the form, then the cookies, then the server variables.
PageValue LookupItem(const PageRequest& request, std::string_view name);

}  // namespace pagehost

#endif  // KAVRO_PAGEHOST_PAGE_REQUEST_H_
