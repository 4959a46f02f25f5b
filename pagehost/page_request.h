// What a page sees of its HTTP request: the collections of the Request object (query string,
// form, cookies, server variables), decoded and in UTF-8, and its item lookup.
#ifndef KAVRO_PAGEHOST_PAGE_REQUEST_H_
#define KAVRO_PAGEHOST_PAGE_REQUEST_H_

#include <optional>
#include <string>

#include "pagehost/config.h"
#include "pagehost/url_text.h"

namespace pagehost {

struct PageRequest {
  NameValues query_string;
  NameValues form;
  NameValues cookies;
  Variables server_variables;  // REMOTE_ADDR, REQUEST_METHOD, HTTP_<header>, ...
};

// The value of `name` in one collection, names compared without regard to case; a name given
// several times yields its values joined by ", " as the classic host does. nullopt when absent.
std::optional<std::string> FindValue(const NameValues& collection, const std::string& name);
std::optional<std::string> FindVariable(const Variables& variables, const std::string& name);

// Request(name): the query string, then the form, then the cookies, then the server variables.
std::optional<std::string> LookupItem(const PageRequest& request, const std::string& name);

}  // namespace pagehost

#endif  // KAVRO_PAGEHOST_PAGE_REQUEST_H_
