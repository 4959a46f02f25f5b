/*
 * Checks the reading of requests and the choice of client address without a server. A shared form
 * POST is read whole and then with one detail changed, to show when the form is parsed. A table of
 * peers and X-Forwarded-For values covers the address rules.
 */
#include "pagehost/http_request.h"

#include <gtest/gtest.h>

namespace pagehost {
namespace {

// A fresh copy for each caller, which may then alter it. The query holds a second "?", the cookie
// name movie_passwd comes twice, and the User-Agent bytes are not valid in CP936.
RawRequest FormPost() {
  RawRequest request;
  request.method = "POST";
  request.target = "/download?id=7&name=%D5%C5&url=download?id=7";
  request.version = "HTTP/1.1";
  request.body = "id1=3&id=8";
  request.peer_address = "127.0.0.1";
  request.peer_port = 40000;
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded; charset=GBK"},
                     {"User-Agent", "\xFF\xFE"},
                     {"Cookie", "movie_username=%D5%C5%C8%FD; movie_passwd=p%2B%2541+w"},
                     {"Cookie", "movie_passwd=second"}};
  return request;
}

std::string Text(const PageValue& value) {
  EXPECT_EQ(value.kind, PageValue::kText);
  return value.text;
}

TEST(ReadPageRequest, KeepsTheBytesAndDecodesWhatIsAskedFor) {
  HostConfig config;
  config.codepage = "CP936";
  const PageRequest page = ReadPageRequest(FormPost(), config);
  const NameValues query = {{"id", "7"}, {"name", "\xD5\xC5"}, {"url", "download?id=7"}};
  const NameValues form = {{"id1", "3"}, {"id", "8"}};
  const NameValues cookies = {{"movie_username", "\xD5\xC5\xC8\xFD"},
                              {"movie_passwd", "p+%41 w"},
                              {"movie_passwd", "second"}};
  EXPECT_EQ(page.query_string, query);
  EXPECT_EQ(page.form, form);
  EXPECT_EQ(page.cookies, cookies);
  // The collections keep code page bytes; the conversion from CP936 happens in the lookup.
  EXPECT_EQ(Text(FindCookie(page, "movie_username")), "张三");
  // Of two cookies with one name the lookup gives the first.
  EXPECT_EQ(Text(FindCookie(page, "movie_passwd")), "p+%41 w");
  EXPECT_EQ(Text(FindServerVariable(page, "Remote_Addr")), "127.0.0.1");
  EXPECT_EQ(Text(FindServerVariable(page, "REQUEST_METHOD")), "POST");
  EXPECT_EQ(Text(FindServerVariable(page, "URL")), "/download");
  EXPECT_EQ(Text(FindServerVariable(page, "QUERY_STRING")), "id=7&name=%D5%C5&url=download?id=7");
  // Bytes that cannot be converted are reported by the value's kind, and reading the request still
  // succeeds.
  EXPECT_EQ(FindServerVariable(page, "HTTP_USER_AGENT").kind, PageValue::kUnreadable);
  EXPECT_EQ(Text(LookupItem(page, "id")), "7");  // the query string before the form
}

TEST(ReadPageRequest, FormOnlyForUrlEncodedPosts) {
  RawRequest request = FormPost();
  request.method = "GET";
  EXPECT_TRUE(ReadPageRequest(request, HostConfig()).form.empty());
  request = FormPost();
  // Entry 0 is the Content-Type; the method stays POST, so the type alone decides here.
  request.headers[0].second = "text/plain";
  EXPECT_TRUE(ReadPageRequest(request, HostConfig()).form.empty());
}

TEST(ClientAddress, BelievesForwardedForOnlyFromTrustedProxies) {
  const std::vector<std::string> trusted = {"127.0.0.1", "10.0.0.2"};
  struct Case {
    const char* peer;
    const char* forwarded;  // nullptr: no header
    const char* client;
  };
  // The second row shows that an IPv4 peer in its IPv6-mapped form still matches the trusted
  // 127.0.0.1.
  const Case cases[] = {
      {"127.0.0.1", "203.0.113.9", "203.0.113.9"},
      {"::ffff:127.0.0.1", "203.0.113.9", "203.0.113.9"},
      {"127.0.0.1", "198.51.100.1, 203.0.113.9", "203.0.113.9"},  // the proxy's own entry
      {"127.0.0.1", "198.51.100.1, 203.0.113.9, 10.0.0.2", "203.0.113.9"},
      {"192.0.2.5", "203.0.113.9", "192.0.2.5"},  // not a proxy: its header is the client's
      {"127.0.0.1", "not an address", "127.0.0.1"},
      {"127.0.0.1", nullptr, "127.0.0.1"},
      {"127.0.0.1", "2001:db8::1", "2001:db8::1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.peer) + " / " + (c.forwarded ? c.forwarded : "-"));
    HeaderLines headers;
    // Without this the list stays empty, which must give the peer just as an unusable entry does.
    if (c.forwarded != nullptr) headers.emplace_back("X-Forwarded-For", c.forwarded);
    EXPECT_EQ(ClientAddress(c.peer, headers, trusted), c.client);
  }
}

}  // namespace
}  // namespace pagehost
