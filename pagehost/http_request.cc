/*
 * Turns a raw request into the collections a page reads. The target is cut at its first "?", query
 * and form are split and decoded, and cookies are gathered from their header lines. Server
 * variables come from the headers first, then from the connection and the request line. The client
 * address is worked out from the peer and X-Forwarded-For on the way. The functions share no
 * state.
 */
#include "pagehost/http_request.h"

#include <algorithm>
#include <cctype>

#include "base/text.h"

namespace pagehost {
namespace {

// The values of every header `name`, joined by ", " in order, as one header would carry them.
std::string JoinedHeader(const HeaderLines& headers, std::string_view name) {
  std::string joined;
  // Tells a first value that is empty from no value yet: "" and "b" give ", b".
  bool any = false;
  for (const auto& [key, value] : headers) {
    if (!base::EqualNoCase(key, name)) continue;
    if (any) joined += ", ";
    joined += value;
    any = true;
  }
  return joined;
}

bool IsFormBody(const HeaderLines& headers) {
  static constexpr std::string_view kForm = "application/x-www-form-urlencoded";
  // A prefix match, so parameters such as "; charset=GBK" may follow the type.
  return base::StartsWithNoCase(JoinedHeader(headers, "Content-Type"), kForm);
}

// "User-Agent" -> "HTTP_USER_AGENT".
std::string HeaderVariable(const std::string& header) {
  std::string name = "HTTP_";
  for (char c : header) {
    // toupper is undefined for negative values, which a plain char above 0x7F can have.
    name += c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return name;
}

void SetVariable(NameValues& variables, const std::string& name, std::string value) {
  for (auto& [key, existing] : variables) {
    if (base::EqualNoCase(key, name)) {
      // Repeated headers share one variable: two Cookie lines become one HTTP_COOKIE joined by ",
      // ".
      existing += ", " + value;
      return;
    }
  }
  variables.emplace_back(name, std::move(value));
}

}  // namespace

std::string TargetPath(const std::string& target) { return target.substr(0, target.find('?')); }

std::string ClientAddress(const std::string& peer, const HeaderLines& headers,
                          const std::vector<std::string>& trusted_proxies) {
  auto trusted = [&](const std::string& address) {
    return std::find(trusted_proxies.begin(), trusted_proxies.end(), address) !=
           trusted_proxies.end();
  };
  std::string client = CanonicalAddress(peer);
  // A peer that is not a readable address is kept as given, so it can still be compared and
  // reported.
  if (client.empty()) client = peer;
  const std::string forwarded = JoinedHeader(headers, "X-Forwarded-For");
  size_t end = forwarded.size();
  while (trusted(client)) {
    // At 0 the list is used up, and end - 1 below would wrap around.
    if (end == 0 || end == std::string::npos) break;
    const size_t comma = forwarded.rfind(',', end - 1);
    const size_t begin = comma == std::string::npos ? 0 : comma + 1;
    const std::string next =
        CanonicalAddress(std::string(base::Trim(forwarded.substr(begin, end - begin))));
    if (next.empty()) break;
    client = next;
    end = comma == std::string::npos ? 0 : comma;
  }
  return client;
}

PageRequest ReadPageRequest(const RawRequest& raw, const HostConfig& config) {
  PageRequest page;
  page.codepage = config.codepage;
  const size_t question = raw.target.find('?');
  const std::string query =
      question == std::string::npos ? std::string() : raw.target.substr(question + 1);
  const std::string path = TargetPath(raw.target);
  page.query_string = ParseUrlEncoded(query);
  if (raw.method == "POST" && IsFormBody(raw.headers)) page.form = ParseUrlEncoded(raw.body);
  for (const auto& [name, value] : raw.headers) {
    if (!base::EqualNoCase(name, "Cookie")) continue;
    for (auto& pair : ParseCookieHeader(value)) page.cookies.push_back(std::move(pair));
  }

  NameValues& vars = page.server_variables;
  for (const auto& [name, value] : raw.headers) SetVariable(vars, HeaderVariable(name), value);
  const std::string client = ClientAddress(raw.peer_address, raw.headers, config.trusted_proxies);
  const std::pair<const char*, std::string> fixed[] = {
      {"REMOTE_ADDR", client},
      {"REMOTE_HOST", client},
      {"REMOTE_PORT", std::to_string(raw.peer_port)},
      {"LOCAL_ADDR", raw.local_address},
      {"SERVER_PORT", std::to_string(raw.local_port)},
      {"SERVER_NAME", raw.local_address},
      {"SERVER_PROTOCOL", raw.version},
      {"REQUEST_METHOD", raw.method},
      {"QUERY_STRING", query},
      {"SCRIPT_NAME", path},
      {"PATH_INFO", path},
      {"URL", path},
      {"CONTENT_TYPE", JoinedHeader(raw.headers, "Content-Type")},
      {"CONTENT_LENGTH", std::to_string(raw.body.size())},
  };
  // Header variables all start with "HTTP_", so no header can alter one of these names.
  for (const auto& [name, value] : fixed) vars.emplace_back(name, value);
  return page;
}

}  // namespace pagehost
