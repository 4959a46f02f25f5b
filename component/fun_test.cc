/*
 * Exercises the page binding against the fake page objects. The state's use count serves as the
 * probe for leaked references: it returns to 1 once no page object holds the state. The call list
 * shows the order of binding, and the writes show the output of ShowError.
 */
#include "component/fun.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "base/error.h"
#include "component/fake_page.h"

namespace component {
namespace {

class FunTest : public testing::Test {
 protected:
  // The binding belongs to the thread, and the tests share one, so a page left bound would carry
  // over into the next test.
  void TearDown() override { fun::UnbindPage(); }
};

TEST_F(FunTest, EmptyBindingFailsWithObjectNotSet) {
  fun::UnbindPage();  // an empty binding releases nothing and succeeds
  try {
    fun::ShowError("x");
    FAIL() << "no error";
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), base::kObjectNotSet);
    EXPECT_NE(e.description().find("not set"), std::string::npos);
  }
  EXPECT_THROW(fun::Request(), base::Error);
  EXPECT_THROW(fun::Application(), base::Error);
}

TEST_F(FunTest, BindsInOrderAndReleasesOnUnbind) {
  auto state = std::make_shared<FakePageState>();
  {
    // The context dies with this block, so any count above 1 after it comes from the bound objects
    // alone.
    auto context = MakeFakeContext(state);
    fun::BindPage(context.get());
  }
  EXPECT_EQ(state->calls,
            (std::vector<std::string>{"ScriptingContext.Response", "ScriptingContext.Request",
                                      "ScriptingContext.Server", "ScriptingContext.Application",
                                      "ScriptingContext.Session"}));
  EXPECT_GT(state.use_count(), 1);  // the bound objects hold the page
  fun::UnbindPage();
  EXPECT_EQ(state.use_count(), 1);  // every reference went back
}

TEST_F(FunTest, ALaterPageReplacesTheBinding) {
  auto first = std::make_shared<FakePageState>();
  auto second = std::make_shared<FakePageState>();
  fun::BindPage(MakeFakeContext(first).get());
  fun::BindPage(MakeFakeContext(second).get());
  // Rebinding alone must release all five objects of the first page; one kept reference would hold
  // the count above 1.
  EXPECT_EQ(first.use_count(), 1);
  fun::ShowError("m");
  EXPECT_TRUE(first->writes.empty());
  EXPECT_FALSE(second->writes.empty());
}

TEST_F(FunTest, BindingBelongsToTheThread) {
  auto state = std::make_shared<FakePageState>();
  fun::BindPage(MakeFakeContext(state).get());
  bool other_thread_empty = false;
  // The exception is caught inside the thread, because one that escaped would end the process. The
  // join comes before the flag is read, so the flag needs no lock.
  std::thread([&] {
    try {
      fun::Response();
    } catch (const base::Error& e) {
      other_thread_empty = e.number() == base::kObjectNotSet;
    }
  }).join();
  EXPECT_TRUE(other_thread_empty);
  EXPECT_NO_THROW(fun::Response());
}

TEST_F(FunTest, ShowErrorWritesFourLinesEndedByCarriageReturnsThenEnds) {
  auto state = std::make_shared<FakePageState>();
  fun::BindPage(MakeFakeContext(state).get());
  fun::ShowError("空的参数");
  EXPECT_EQ(state->writes,
            (std::vector<std::string>{"<script language='javascript'>\r", "alert('空的参数');\r",
                                      "window.close();\r", "</script>\r"}));
  EXPECT_TRUE(state->ended);
  // Each line ends in a carriage return alone; a line feed anywhere would change the output that
  // pages receive.
  EXPECT_EQ(state->Output().find('\n'), std::string::npos);
}

}  // namespace
}  // namespace component
