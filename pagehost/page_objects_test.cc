/*
 * Drives the page objects through the asp and com helpers, as a component would, and compares the
 * results with the PageState behind them. Each test gets a fresh state, application variables and
 * context from SetUp, and reaches the single objects through Object.
 */
#include "pagehost/page_objects.h"

#include <gtest/gtest.h>

#include "platform/com/asp.h"

namespace pagehost {
namespace {

class PageObjectsTest : public testing::Test {
 protected:
  // The request keeps its default code page, UTF-8, so the cookie's three bytes decode to one
  // character and read back unchanged.
  void SetUp() override {
    state_ = std::make_shared<PageState>();
    state_->request.query_string = {{"id", "1"}};
    state_->request.form = {{"id1", "2"}};
    state_->request.cookies = {{"movie_username", "\xE5\xBC\xA0"}};
    state_->request.server_variables = {{"REMOTE_ADDR", "127.0.0.1"}};
    application_ = {{"movie_conn", "driver={SQL Server};"}};
    context_ = MakeScriptingContext(state_, &application_);
  }

  com::Ptr<com::IDispatch> Object(std::string_view name) {
    return asp::ContextObject(context_.get(), name);
  }

  std::shared_ptr<PageState> state_;
  // The context keeps a plain pointer to this map. Members are destroyed in reverse order, so
  // context_, declared after it, is released first.
  Variables application_;
  com::Ptr<com::IDispatch> context_;
};

TEST_F(PageObjectsTest, ContextHandsOutItsFiveObjectsByAnyCase) {
  for (const char* name : {"Response", "request", "SERVER", "Application", "session"}) {
    EXPECT_TRUE(Object(name)) << name;
  }
  // Cookies belongs to Request and Response, not to the context itself.
  EXPECT_THROW(Object("Cookies"), base::Error);
}

TEST_F(PageObjectsTest, ResponseCollectsWritesUntilEndAndCookies) {
  const auto response = Object("Response");
  asp::Write(response.get(), "<script>\r");
  asp::SetCookie(response.get(), "movie_usermoney", "90");
  // The names differ only in case, so the value is replaced in place and the first spelling stays:
  // one cookie, movie_usermoney, with 80.
  asp::SetCookie(response.get(), "MOVIE_USERMONEY", "80");  // the same cookie again
  asp::End(response.get());
  asp::Write(response.get(), "dropped");
  EXPECT_EQ(state_->output.written, "<script>\r");
  EXPECT_TRUE(state_->output.ended);
  const NameValues cookies = {{"movie_usermoney", "80"}};
  EXPECT_EQ(state_->output.cookies, cookies);
}

TEST_F(PageObjectsTest, RequestAnswersFromItsCollections) {
  const auto request = Object("Request");
  EXPECT_EQ(asp::RequestItem(request.get(), "ID"), "1");
  EXPECT_EQ(asp::RequestItem(request.get(), "id1"), "2");
  EXPECT_EQ(asp::RequestItem(request.get(), "movie_username"), "\xE5\xBC\xA0");
  EXPECT_EQ(asp::RequestItem(request.get(), "remote_addr"), "127.0.0.1");
  // As ASP gives it: an object whose default member, for a name no collection holds, is Empty.
  const com::Variant absent = com::GetProperty(request.get(), "Item", {com::Variant("absent")});
  ASSERT_EQ(absent.vt(), VT_DISPATCH);
  // The pointer is borrowed from `absent`, which must stay alive during the call.
  EXPECT_EQ(com::CallId(absent.raw().pdispVal, DISPID_VALUE, DISPATCH_PROPERTYGET).vt(), VT_EMPTY);
  EXPECT_EQ(asp::RequestCookie(request.get(), "movie_username"), "\xE5\xBC\xA0");
  // The query string holds an id, but a cookie lookup does not fall back to the other collections.
  EXPECT_EQ(asp::RequestCookie(request.get(), "id"), "");  // cookies only
  EXPECT_EQ(asp::ServerVariable(request.get(), "Remote_Addr"), "127.0.0.1");
  EXPECT_EQ(asp::ServerVariable(request.get(), "NO_SUCH"), "");
}

TEST_F(PageObjectsTest, ApplicationValueOrEmpty) {
  const auto application = Object("Application");
  EXPECT_EQ(asp::ApplicationValue(application.get(), "MOVIE_CONN").ToText(),
            "driver={SQL Server};");
  EXPECT_TRUE(asp::ApplicationValue(application.get(), "other").IsEmpty());
}

TEST_F(PageObjectsTest, WrongCallsFailAsAutomationErrors) {
  const auto response = Object("Response");
  try {
    // Write insists on exactly one argument, and the count is checked before any output is
    // touched.
    com::CallMethod(response.get(), "Write");
    FAIL();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), kWrongArguments);
  }
  try {
    // Redirect is not among the names Response registers, so the call fails as an unknown member,
    // whatever its arguments.
    com::CallMethod(response.get(), "Redirect", {com::Variant("x")});
    FAIL();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), com::kObjectDoesNotSupport);
  }
}

TEST_F(PageObjectsTest, ObjectsOutliveTheContext) {
  const auto response = Object("Response");
  // Drops the context's own references to its objects; `response` still holds one, and the object
  // shares ownership of the state it writes to.
  context_.Reset();
  asp::Write(response.get(), "still here");
  EXPECT_EQ(state_->output.written, "still here");
}

}  // namespace
}  // namespace pagehost
