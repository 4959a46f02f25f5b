#include "pagehost/page_request.h"

#include <gtest/gtest.h>

namespace pagehost {
namespace {

PageRequest Sample() {
  PageRequest request;
  request.query_string = {{"id", "1"}, {"both", "query"}, {"twice", "a"}, {"twice", "b"}};
  request.form = {{"both", "form"}, {"id1", "2"}, {"cookie_too", "form"}};
  request.cookies = {{"cookie_too", "cookie"}, {"movie_username", "member"}, {"REMOTE_ADDR", "c"}};
  request.server_variables = {{"REMOTE_ADDR", "10.0.0.9"}, {"REQUEST_METHOD", "POST"}};
  return request;
}

TEST(LookupItem, SearchesQueryFormCookiesThenServerVariables) {
  const PageRequest request = Sample();
  const struct {
    const char* name;
    const char* value;
  } cases[] = {
      {"id", "1"},                   // query only
      {"both", "query"},             // query before form
      {"ID1", "2"},                  // form, any letter case
      {"cookie_too", "form"},        // form before cookies
      {"movie_username", "member"},  // cookie only
      {"remote_addr", "c"},          // a cookie before the server variable
      {"request_method", "POST"},    // server variable
      {"twice", "a, b"},             // several values joined as the classic host does
  };
  for (const auto& c : cases) {
    const auto value = LookupItem(request, c.name);
    ASSERT_TRUE(value) << c.name;
    EXPECT_EQ(*value, c.value) << c.name;
  }
  EXPECT_FALSE(LookupItem(request, "absent"));
}

TEST(FindValue, EmptyValueIsPresent) {
  const NameValues values = {{"id", ""}};
  ASSERT_TRUE(FindValue(values, "id"));
  EXPECT_EQ(*FindValue(values, "id"), "");
  EXPECT_FALSE(FindValue(values, "id1"));
}

}  // namespace
}  // namespace pagehost
