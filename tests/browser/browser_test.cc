// The pages in a real browser: headless chromium loads the replies of the built pagehost (with
// the component and a SQLite central database) and does what a member's browser would with them.
// Skipped where chromium is not installed.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/browser/chromium.h"
#include "tests/component/page_host_fixture.h"
#include "tests/support/process.h"

namespace kavro_e2e {
namespace {

using base::Value;
using browsertest::Json;

class BrowserTest : public PageHostTest {
 protected:
  void SetUp() override {
    const std::string chromium = browsertest::FindChromium();
    if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";
    PageHostTest::SetUp();
    profile_ = std::make_unique<testsupport::TempDir>();
    log_ = profile_->path() + "/chromium.log";
    browser_ =
        std::make_unique<browsertest::Chromium>(chromium, profile_->path() + "/profile", log_);
    // Tells when a window goes, and holds every new window until the test has set it up.
    browser_->Call("Target.setDiscoverTargets", {{"discover", true}});
    browser_->Call("Target.setAutoAttach",
                   {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}});
  }

  void TearDown() override {
    if (HasFailure() && !log_.empty()) {
      ADD_FAILURE() << "chromium's output:\n" << testsupport::ReadFile(log_);
    }
    browser_.reset();
    profile_.reset();
    PageHostTest::TearDown();
  }

  // The site's page, which opens the addresses in windows of their own as a site does; the test
  // serves it at the host's origin, so the address pages open in the same site.
  browsertest::Page OpenSitePage() {
    browsertest::Page site = browsertest::OpenWindow(*browser_);
    browser_->Call("Fetch.enable", {{"patterns", {{{"urlPattern", "*/index.asp"}}}}}, site.session);
    browser_->Send("Page.navigate", {{"url", Url("/index.asp")}}, site.session);
    const std::optional<Json> request =
        browser_->WaitForEvent("Fetch.requestPaused", site.session, nullptr);
    if (!request) throw std::runtime_error("the site's page was not asked for");
    Fulfil(site.session, (*request)["requestId"], "<html><title>site</title></html>");
    if (!browser_->WaitForEvent("Page.loadEventFired", site.session, nullptr)) {
      throw std::runtime_error("the site's page did not load");
    }
    return site;
  }

  void Fulfil(const std::string& session, const Json& request_id, const std::string& html) {
    browser_->Call("Fetch.fulfillRequest",
                   {{"requestId", request_id},
                    {"responseCode", 200},
                    {"responseHeaders", {{{"name", "Content-Type"}, {"value", "text/html"}}}},
                    {"body", browsertest::Base64(html)}},
                   session);
  }

  std::string Url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(port()) + target;
  }

  // The message of the next alert of `session`, accepted; nullopt when none comes.
  std::optional<std::string> AcceptAlert(const std::string& session) {
    const std::optional<Json> dialog =
        browser_->WaitForEvent("Page.javascriptDialogOpening", session, nullptr);
    if (!dialog) return std::nullopt;
    EXPECT_EQ((*dialog)["type"], "alert");
    browser_->Call("Page.handleJavaScriptDialog", {{"accept", true}}, session);
    return (*dialog)["message"].get<std::string>();
  }

  // Waits until the window shows `url` and its document has loaded; false if it does not.
  bool WaitForLoad(const std::string& session, const std::string& url) {
    if (!browser_->WaitForEvent("Page.frameNavigated", session, [&](const Json& params) {
          return !params["frame"].contains("parentId") && params["frame"]["url"] == url;
        })) {
      return false;
    }
    for (int attempt = 0; attempt < 400; ++attempt) {
      if (Evaluate(session, "document.readyState") == "complete") return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }

  std::string Evaluate(const std::string& session, const std::string& expression) {
    const Json result = browser_->Call(
        "Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}}, session);
    return result["result"].value("value", "");
  }

  std::unique_ptr<testsupport::TempDir> profile_;
  std::string log_;
  std::unique_ptr<browsertest::Chromium> browser_;
};

// The refusal script in the GBK code page: the browser decodes it, shows the message exactly,
// and the window goes when the alert is accepted.
TEST_F(BrowserTest, ARefusalShowsItsMessageAndClosesTheWindow) {
  StartHost("", "codepage=CP936\r\n");
  const browsertest::Page page =
      browsertest::OpenPopup(*browser_, OpenSitePage(), Url("/realplay.asp?id=abc&id1=1"));
  EXPECT_EQ(AcceptAlert(page.session), "错误：参数非法");
  EXPECT_TRUE(browser_->WaitForEvent("Target.targetDestroyed", "", [&](const Json& params) {
    return params["targetId"] == page.target_id;
  })) << "the window stayed open";
}

// A visitor without login is told so and sent on to the site's login page, whose address carries
// the page and the request; the test serves that page itself.
TEST_F(BrowserTest, TheLoginScriptSendsTheBrowserToTheLoginPage) {
  AddServer(1, "kavro1234567890", "ftpPass1", "1", "ftp://files.example.com/films");
  AddAddress(7, "a.rm", 1, 0);
  AddTitle(3, 5);
  const browsertest::Page page = browsertest::OpenPopup(
      *browser_, OpenSitePage(), Url("/download?id=7&id1=3"), [&](const std::string& session) {
        browser_->Call("Fetch.enable", {{"patterns", {{{"urlPattern", "*/login1.asp*"}}}}},
                       session);
      });
  EXPECT_EQ(AcceptAlert(page.session),
            "您已经断开与服务器的连接，请重新登陆！如果您禁用了cookies，请开启！");

  const std::optional<Json> request =
      browser_->WaitForEvent("Fetch.requestPaused", page.session, nullptr);
  ASSERT_TRUE(request) << "no request for login1.asp";
  EXPECT_EQ((*request)["request"]["url"], Url("/login1.asp?url=download?id=7&id1=3"));
  Fulfil(page.session, (*request)["requestId"],
         "<html><head><title>login1</title></head><body>stand-in login page</body></html>");
  ASSERT_TRUE(WaitForLoad(page.session, Url("/login1.asp?url=download?id=7&id1=3")));
  EXPECT_EQ(Evaluate(page.session, "document.title + ': ' + document.body.textContent"),
            "login1: stand-in login page");
  EXPECT_EQ(Count("log"), 0);
}

// A served address in a GBK host is the page's text, decoded as GBK.
TEST_F(BrowserTest, AServedAddressIsThePagesTextInTheHostsCodePage) {
  StartHost("", "codepage=CP936\r\n");
  AddServer(1, "kavro1234567890", "ftpPass1", "1", "ftp://files.example.com:21/电影");
  AddAddress(7, "第一集.rm", 1, 1);
  AddTitle(3, 5);
  const browsertest::Page page =
      browsertest::OpenPopup(*browser_, OpenSitePage(), Url("/download?id=7&id1=3"));
  ASSERT_TRUE(WaitForLoad(page.session, Url("/download?id=7&id1=3")));
  EXPECT_EQ(Evaluate(page.session, "document.body.innerText"),
            "ftp://kavro1234567890:ftpPass1@files.example.com:21/电影/第一集.rm");
  EXPECT_EQ(Evaluate(page.session, "document.characterSet"), "GBK");
  EXPECT_EQ(Evaluate(page.session, "document.contentType"), "text/plain");
  EXPECT_EQ(Count("log"), 1);
}

}  // namespace
}  // namespace kavro_e2e
