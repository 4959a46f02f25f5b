#include "pagehost/http_request.h"

#include <strings.h>

#include <cctype>

#include "pagehost/charset.h"

namespace pagehost {
namespace {

NameValues ToUtf8(NameValues pairs, const std::string& codepage) {
  for (auto& [name, value] : pairs) {
    name = FromCodePage(name, codepage);
    value = FromCodePage(value, codepage);
  }
  return pairs;
}

bool IsFormBody(const httplib::Request& request) {
  const std::string type = request.get_header_value("Content-Type");
  static constexpr char kForm[] = "application/x-www-form-urlencoded";
  return strncasecmp(type.c_str(), kForm, sizeof(kForm) - 1) == 0;
}

// "User-Agent" -> "HTTP_USER_AGENT".
std::string HeaderVariable(const std::string& header) {
  std::string name = "HTTP_";
  for (char c : header) {
    name += c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return name;
}

}  // namespace

PageRequest ReadPageRequest(const httplib::Request& request,
                            const std::vector<std::string>& cookie_headers,
                            const std::string& codepage) {
  PageRequest page;
  const size_t question = request.target.find('?');
  const std::string query =
      question == std::string::npos ? std::string() : request.target.substr(question + 1);
  page.query_string = ToUtf8(ParseUrlEncoded(query), codepage);
  if (request.method == "POST" && IsFormBody(request)) {
    page.form = ToUtf8(ParseUrlEncoded(request.body), codepage);
  }
  std::string raw_cookies;
  for (const std::string& header : cookie_headers) {
    for (auto& pair : ToUtf8(ParseCookieHeader(header), codepage)) {
      page.cookies.push_back(std::move(pair));
    }
    raw_cookies += (raw_cookies.empty() ? "" : "; ") + header;
  }

  Variables& vars = page.server_variables;
  for (const auto& [name, value] : request.headers) {
    auto [it, added] = vars.emplace(HeaderVariable(name), value);
    if (!added) it->second += ", " + value;
  }
  if (!cookie_headers.empty()) vars["HTTP_COOKIE"] = raw_cookies;
  vars["REMOTE_ADDR"] = request.remote_addr;
  vars["REMOTE_HOST"] = request.remote_addr;
  vars["REMOTE_PORT"] = std::to_string(request.remote_port);
  vars["LOCAL_ADDR"] = request.local_addr;
  vars["SERVER_PORT"] = std::to_string(request.local_port);
  vars["SERVER_NAME"] = request.local_addr;
  vars["SERVER_PROTOCOL"] = request.version;
  vars["REQUEST_METHOD"] = request.method;
  vars["QUERY_STRING"] = query;
  vars["SCRIPT_NAME"] = request.path;
  vars["PATH_INFO"] = request.path;
  vars["URL"] = request.path;
  vars["CONTENT_TYPE"] = request.get_header_value("Content-Type");
  vars["CONTENT_LENGTH"] = std::to_string(request.body.size());
  for (auto& entry : vars) entry.second = FromCodePage(entry.second, codepage);
  return page;
}

}  // namespace pagehost
