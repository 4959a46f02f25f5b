// What the window tests need from X: a private X server (Xvfb) on a free display, the X tools run
// against it (xdotool, xprop, xwininfo), and screenshots kept in the build folder.
#ifndef KAVRO_TESTS_GUI_X_DISPLAY_H_
#define KAVRO_TESTS_GUI_X_DISPLAY_H_

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace guitest {

// An Xvfb of this test process on the first free display; DISPLAY names it while it lives.
class XServer {
 public:
  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  const std::string& display() const { return display_; }

 private:
  std::unique_ptr<testsupport::Child> server_;
  std::string display_;
};

struct ToolResult {
  int status = -1;  // -1: did not end within the timeout (then killed)
  std::string out;
  std::string err;
};

// The path of the program `name`, looked up in PATH.
std::string ToolPath(const std::string& name);

// Runs the program `name` (looked up in PATH) and waits for its end.
ToolResult RunTool(const std::string& name, const std::vector<std::string>& args,
                   std::chrono::milliseconds timeout = std::chrono::seconds(20));

// The id of the first window whose WM_CLASS instance or whose title matches `pattern` (a regular
// expression), once it is mapped; empty after `timeout`.
std::string WaitForWindowOfClass(const std::string& pattern, std::chrono::milliseconds timeout);
std::string WaitForWindowNamed(const std::string& pattern, std::chrono::milliseconds timeout);

// Clicks the left button at `x`, `y` pixels of the window's client area.
void ClickAt(const std::string& window, int x, int y);

// Asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW).
void AskToClose(const std::string& window);

// Writes the whole screen to <build>/gui-screenshots/<name>.png; returns the file's path.
std::string Screenshot(const std::string& name);

}  // namespace guitest

#endif  // KAVRO_TESTS_GUI_X_DISPLAY_H_
