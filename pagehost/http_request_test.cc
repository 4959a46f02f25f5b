#include "pagehost/http_request.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace pagehost {
namespace {

httplib::Request FormPost() {
  httplib::Request request;
  request.method = "POST";
  request.path = "/download";
  request.target = "/download?id=7&name=%D5%C5";
  request.version = "HTTP/1.1";
  request.body = "id1=3&id=8";
  request.remote_addr = "127.0.0.1";
  request.remote_port = 40000;
  request.headers.emplace("Content-Type", "application/x-www-form-urlencoded; charset=GBK");
  request.headers.emplace("User-Agent", "test");
  return request;
}

TEST(ReadPageRequest, DecodesEveryCollectionFromTheCodePage) {
  const PageRequest page = ReadPageRequest(
      FormPost(), {"movie_username=%D5%C5%C8%FD", "movie_passwd=p%2B%2541+w"}, "CP936");
  const NameValues query = {{"id", "7"}, {"name", "\xE5\xBC\xA0"}};
  const NameValues form = {{"id1", "3"}, {"id", "8"}};
  const NameValues cookies = {{"movie_username", "\xE5\xBC\xA0\xE4\xB8\x89"},
                              {"movie_passwd", "p+%41 w"}};
  EXPECT_EQ(page.query_string, query);
  EXPECT_EQ(page.form, form);
  EXPECT_EQ(page.cookies, cookies);
  EXPECT_EQ(FindVariable(page.server_variables, "Remote_Addr"), "127.0.0.1");
  EXPECT_EQ(FindVariable(page.server_variables, "REQUEST_METHOD"), "POST");
  EXPECT_EQ(FindVariable(page.server_variables, "HTTP_USER_AGENT"), "test");
  EXPECT_EQ(FindVariable(page.server_variables, "QUERY_STRING"), "id=7&name=%D5%C5");
  EXPECT_EQ(FindVariable(page.server_variables, "HTTP_COOKIE"),
            "movie_username=%D5%C5%C8%FD; movie_passwd=p%2B%2541+w");
  EXPECT_EQ(LookupItem(page, "id"), "7");  // the query string before the form
}

TEST(ReadPageRequest, FormOnlyForUrlEncodedPosts) {
  httplib::Request request = FormPost();
  request.method = "GET";
  EXPECT_TRUE(ReadPageRequest(request, {}, "UTF-8").form.empty());
  request = FormPost();
  request.headers.erase("Content-Type");
  request.headers.emplace("Content-Type", "text/plain");
  EXPECT_TRUE(ReadPageRequest(request, {}, "UTF-8").form.empty());
}

TEST(ReadPageRequest, TextNotValidInTheCodePageIsRefused) {
  httplib::Request request = FormPost();
  request.target = "/download?id=%D5";  // a GBK lead byte alone
  EXPECT_THROW(ReadPageRequest(request, {}, "CP936"), base::Error);
}

}  // namespace
}  // namespace pagehost
