// The built rotation programs with their window on a private X server, as an operator meets
// them: the window's caption, size and place, its button, the signals while it is shown, and a
// failure's message box.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>

#include "tests/gui/x_display.h"
#include "tests/rotator/site.h"
#include "tests/support/process.h"

namespace {

using rotatortest::Now;
using rotatortest::Site;
using rotatortest::WaitUntil;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Starts the real programs against a site folder and works them from outside, with X tools for the
// window and signals for the process. Most tests follow one path: prepare the site, note the
// server's time in the central row, start the program, wait for its window, act, and wait for that
// time to change. The wait for the window comes first because clicks need its id. The tests share
// one X server, while each has its own site and child process.
constexpr int kLongPeriod = 100;  // 4.2 days: only a forced pass renews the server
constexpr int kShortPeriod = 1;   // 0.042 day: due a day after the last change

// The client area in pixels (5310, 4290 twips; 5775 × 2940 twips) and the middle of the button
// (1920, 1440 twips; 1695 × 375 twips), at 15 twips to a pixel.
constexpr int kLeft = 354, kTop = 286, kWidth = 385, kHeight = 196;
// Integer division: 128 + 56 = 184 across and 96 + 12 = 108 down, counted from the window's
// corner.
constexpr int kButtonMiddleX = 128 + 113 / 2, kButtonMiddleY = 96 + 25 / 2;

// Reads the number after a label in xwininfo's output, "Width:   385" giving 385. The label goes
// into the pattern as it is, so it must hold no regex characters. A missing label gives -1, which
// none of the expected places and sizes equals.
int FieldOf(const std::string& text, const std::string& label) {
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(label + ":\\s+(-?[0-9]+)"))) return -1;
  return std::stoi(match[1]);
}

class RotationWindowTest : public testing::Test {
 protected:
  // Started once for the suite. GoogleTest's suite hooks are static, hence the static pointer and
  // the delete by hand.
  static void SetUpTestSuite() { server_ = new guitest::XServer; }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  // The child takes over the environment when it starts, so this must be set before StartShown.
  // With a box, a failing program would wait for an answer instead of ending.
  void SetUp() override { setenv("KAVRO_NO_MESSAGE_BOX", "1", 1); }
  void TearDown() override { unsetenv("KAVRO_NO_MESSAGE_BOX"); }

  // A site with one streaming server whose central row was last changed a day ago.
  static void AddStreamingServer(Site& site, int period) {
    const std::string real = site.ServerFolder("real1", /*with_users=*/true);
    site.AddStreamingServer("real1", real, period, "/srv/real/电影");
    // One day is more than 0.042 and less than 4.2, so the same row is due with kShortPeriod and
    // not due with kLongPeriod.
    site.AddServRow(1, "real1", Now() - 1, "member", "old-password");
  }

  // Starts the program of `site` with its window and waits until the window is shown.
  static std::unique_ptr<testsupport::Child> StartShown(Site& site, const std::string& program,
                                                        std::string* window) {
    auto child = site.Start({});
    *window = guitest::WaitForWindowOfClass("^" + program + "$", seconds(10));
    // Only records the failure, since the child must still be returned. Callers therefore assert
    // that the window id is not empty before they use it.
    EXPECT_FALSE(window->empty()) << "no window: " << child->Stderr();
    return child;
  }

  static guitest::XServer* server_;
};

guitest::XServer* RotationWindowTest::server_ = nullptr;

TEST_F(RotationWindowTest, TheWindowHasItsCaptionSizeAndPlace) {
  Site site("kavrosync");
  std::string window;
  auto child = StartShown(site, "kavrosync", &window);
  ASSERT_FALSE(window.empty());

  // The title is read back from the X server, not from the program. The comparison is exact, down
  // to the two spaces in the caption and the tool's final newline.
  const guitest::ToolResult title = guitest::RunTool("xprop", {"-id", window, "_NET_WM_NAME"});
  EXPECT_EQ(title.out, std::string("_NET_WM_NAME(UTF8_STRING) = \"") + KAVRO_PRODUCT_NAME "  " +
                           KAVRO_SITE_ADDRESS + "\"\n");
  const guitest::ToolResult info = guitest::RunTool("xwininfo", {"-id", window});
  // The twips divided by 15: 5310 gives 354 and 4290 gives 286; for the size, 5775 gives 385 and
  // 2940 gives 196.
  EXPECT_EQ(FieldOf(info.out, "Absolute upper-left X"), kLeft) << info.out;
  EXPECT_EQ(FieldOf(info.out, "Absolute upper-left Y"), kTop) << info.out;
  EXPECT_EQ(FieldOf(info.out, "Width"), kWidth) << info.out;
  EXPECT_EQ(FieldOf(info.out, "Height"), kHeight) << info.out;
  guitest::Screenshot("kavrosync-window");

  child->Signal(SIGTERM);
  EXPECT_EQ(child->Wait(seconds(10)), 0) << child->Stderr();
}

TEST_F(RotationWindowTest, AClickOnTheButtonRunsAForcedPass) {
  Site site("kavrosync");
  AddStreamingServer(site, kLongPeriod);
  // Read before the program starts, so that a pass run too early would show as a change as well.
  const double before = site.ReadServ(1).times.AsDateTime();
  std::string window;
  auto child = StartShown(site, "kavrosync", &window);
  ASSERT_FALSE(window.empty());

  // Beside the button is no button.
  guitest::ClickAt(window, kButtonMiddleX, kButtonMiddleY + 25);
  // The click went to y = 108 + 25 = 133, while the button ends at 96 + 25 = 121. Here the wait
  // has to run out: a change within 1.5 s means the click counted.
  EXPECT_FALSE(
      WaitUntil([&] { return site.ReadServ(1).times.AsDateTime() != before; }, milliseconds(1500)));
  guitest::ClickAt(window, kButtonMiddleX, kButtonMiddleY);
  EXPECT_TRUE(WaitUntil([&] { return site.ReadServ(1).times.AsDateTime() != before; }, seconds(20)))
      << child->Stderr();
  // The changed time shows only the central row; this file shows that the pass reached the
  // server's own folder too.
  EXPECT_TRUE(testsupport::FileExists(site.folder() + "/real1/users/member"));

  child->Signal(SIGTERM);
  EXPECT_EQ(child->Wait(seconds(20)), 0) << child->Stderr();
  site.ExpectNoSecretsIn(child->Stdout() + child->Stderr());
}

TEST_F(RotationWindowTest, SigusrOneIsAClickAndSigtermClosesTheWindow) {
  Site site("kavrosync");
  AddStreamingServer(site, kLongPeriod);
  const double before = site.ReadServ(1).times.AsDateTime();
  std::string window;
  auto child = StartShown(site, "kavrosync", &window);
  ASSERT_FALSE(window.empty());

  child->Signal(SIGUSR1);
  EXPECT_TRUE(WaitUntil([&] { return site.ReadServ(1).times.AsDateTime() != before; }, seconds(20)))
      << child->Stderr();
  child->Signal(SIGTERM);
  EXPECT_EQ(child->Wait(seconds(20)), 0) << child->Stderr();
}

TEST_F(RotationWindowTest, SighupRunsAPassOfTheServiceBuildWhileItsWindowIsShown) {
  Site site("kavrosvc");
  // The short period makes the row due. With the long one, an unforced pass would leave it alone
  // and the test could not see that the pass ran.
  AddStreamingServer(site, kShortPeriod);
  const double before = site.ReadServ(1).times.AsDateTime();
  // Taken before the launch, so the time the program needs to show its window counts against the
  // limit below.
  const auto start = std::chrono::steady_clock::now();
  std::string window;
  auto child = StartShown(site, "kavrosvc", &window);
  ASSERT_FALSE(window.empty());

  child->Signal(SIGHUP);
  // The timer's first pass would come 5 s after the start.
  const auto left = milliseconds(4500) - std::chrono::duration_cast<milliseconds>(
                                             std::chrono::steady_clock::now() - start);
  // If the window took 1200 ms, 3300 ms are left. A change within that time can only come from the
  // signal, because the timer has not fired yet.
  EXPECT_TRUE(WaitUntil([&] { return site.ReadServ(1).times.AsDateTime() != before; }, left))
      << child->Stderr();
  child->Signal(SIGTERM);
  EXPECT_EQ(child->Wait(seconds(20)), 0) << child->Stderr();
}

TEST_F(RotationWindowTest, HeadlessShowsNoWindowThoughADisplayIsThere) {
  Site site("kavrosync");
  AddStreamingServer(site, kLongPeriod);
  const double before = site.ReadServ(1).times.AsDateTime();
  auto child = site.Start({"--headless"});

  // An empty id means that none appeared. The two seconds also let the program start before
  // SIGUSR1, which would end it by default.
  EXPECT_EQ(guitest::WaitForWindowOfClass("^kavrosync$", seconds(2)), "");
  child->Signal(SIGUSR1);
  EXPECT_TRUE(WaitUntil([&] { return site.ReadServ(1).times.AsDateTime() != before; }, seconds(20)))
      << child->Stderr();
  child->Signal(SIGTERM);
  EXPECT_EQ(child->Wait(seconds(20)), 0) << child->Stderr();
}

TEST_F(RotationWindowTest, AFailureIsShownInAMessageBoxAfterItsLineAndEndsTheProgram) {
  // Takes back what SetUp did, and has to come before the start because the child keeps the
  // environment it began with.
  unsetenv("KAVRO_NO_MESSAGE_BOX");
  Site site("kavrosync");
  std::filesystem::remove(site.folder() + "/servers.asp");  // the first tick fails
  std::string window;
  auto child = StartShown(site, "kavrosync", &window);
  ASSERT_FALSE(window.empty());

  // The search is by title here, not by class. The main window's caption has two spaces and an
  // address in it, so the anchored pattern finds the box alone.
  const std::string box = guitest::WaitForWindowNamed("^kavrosync$", seconds(20));
  ASSERT_FALSE(box.empty()) << child->Stderr();
  // The log has the line even while the box waits for somebody.
  const std::string err = child->Stderr();
  std::smatch line;
  // The newline in front demands that the error has a line of its own after earlier output.
  ASSERT_TRUE(std::regex_search(err, line, std::regex("\nkavrosync: error [0-9]+: [^\n]+\n")))
      << err;
  // The line is written but the box is unanswered, so the program must still be there.
  EXPECT_TRUE(child->running());
  guitest::Screenshot("kavrosync-failure");

  // The key goes to the window that has the focus, so the tool first waits until the box has it.
  guitest::RunTool("xdotool", {"windowfocus", "--sync", box, "key", "Return"});
  EXPECT_EQ(child->Wait(seconds(10)), 1);
  site.ExpectNoSecretsIn(child->Stdout() + child->Stderr());
}

TEST_F(RotationWindowTest, WithoutTheMessageBoxAFailureEndsTheProgramAtOnce) {
  Site site("kavrosync");
  std::filesystem::remove(site.folder() + "/servers.asp");
  std::string window;
  // The window is still expected: the failure comes with the first tick, after it is shown.
  auto child = StartShown(site, "kavrosync", &window);
  ASSERT_FALSE(window.empty());

  // No signal and no key is sent, so the failure alone must end the program, with status 1.
  EXPECT_EQ(child->Wait(seconds(20)), 1);
  EXPECT_TRUE(
      std::regex_search(child->Stderr(), std::regex("\nkavrosync: error [0-9]+: [^\n]+\n$")))
      << child->Stderr();
}

}  // namespace
