#include "pagehost/page_request.h"

#include <gtest/gtest.h>

namespace pagehost {
namespace {

PageRequest Sample(const std::string& codepage) {
  PageRequest request;
  request.codepage = codepage;
  request.query_string = {{"id", "1"}, {"both", "query"}, {"twice", "a"}, {"twice", "b"}};
  request.form = {{"both", "form"}, {"id1", "2"}, {"cookie_too", "form"}};
  request.cookies = {{"cookie_too", "cookie"},   {"movie_username", "member"},
                     {"REMOTE_ADDR", "c"},       {"movie_passwd", "first"},
                     {"movie_passwd", "second"}, {"nul", std::string("alice\0x", 7)},
                     {"bad", "\xFF\xFE"},        {"\xD5\xC5", "\xD5\xC5"}};
  request.server_variables = {{"REMOTE_ADDR", "10.0.0.9"}, {"REQUEST_METHOD", "POST"}};
  return request;
}

TEST(LookupItem, SearchesQueryFormCookiesThenServerVariables) {
  const PageRequest request = Sample("UTF-8");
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
      {"twice", "a, b"},             // several values of the query joined
      {"movie_passwd", "first"},     // of two cookies of one name, the first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PageValue value = LookupItem(request, c.name);
    EXPECT_EQ(value.kind, PageValue::kText);
    EXPECT_EQ(value.text, c.value);
  }
  EXPECT_EQ(LookupItem(request, "absent").kind, PageValue::kAbsent);
}

TEST(LookupItem, ValuesBecomeTextOnlyWhenAskedFor) {
  struct Case {
    const char* codepage;
    const char* name;
    PageValue::Kind kind;
    const char* text;
  };
  const Case cases[] = {
      {"UTF-8", "nul", PageValue::kUnreadable, ""},  // never "alice"
      {"CP936", "nul", PageValue::kUnreadable, ""},
      {"UTF-8", "bad", PageValue::kUnreadable, ""},
      {"CP936", "bad", PageValue::kUnreadable, ""},
      {"CP936", "张", PageValue::kText, "张"},  // a name in the code page too
      {"UTF-8", "张", PageValue::kAbsent, ""},
      {"CP936", "id", PageValue::kText, "1"},  // the unreadable ones beside it do not matter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.codepage) + " " + c.name);
    const PageValue value = LookupItem(Sample(c.codepage), c.name);
    EXPECT_EQ(value.kind, c.kind);
    EXPECT_EQ(value.text, c.text);
  }
}

TEST(FindValue, EmptyValueIsPresent) {
  const NameValues values = {{"id", ""}};
  EXPECT_EQ(FindValue(values, "id", "UTF-8").kind, PageValue::kText);
  EXPECT_EQ(FindValue(values, "id1", "UTF-8").kind, PageValue::kAbsent);
}

}  // namespace
}  // namespace pagehost
