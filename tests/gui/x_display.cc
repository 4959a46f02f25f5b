/*
 * Starts a virtual X server and drives the windows on it by running command-line tools as child
 * processes. The XServer constructor publishes the chosen display in the DISPLAY environment
 * variable, and the window, click, close and screenshot helpers find the server through it, so one
 * XServer must be alive while they are used. Window ids travel as the decimal text that xdotool
 * prints: the wait functions return it, and ClickAt and AskToClose take it. AskToClose alone
 * speaks to the server through Xlib.
 */
#include "tests/gui/x_display.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/test_env.h"

// Last: Xlib defines macros (None, Status, ...) that clash with names in the headers above.
#include <X11/Xlib.h>

namespace guitest {

namespace fs = std::filesystem;

namespace {

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

std::string WaitForWindow(const std::string& how, const std::string& pattern,
                          std::chrono::milliseconds timeout) {
  // With --sync xdotool itself waits for a match, so the wait is bounded only by RunTool's
  // timeout, whose status of -1 becomes an empty id here.
  const ToolResult found =
      RunTool("xdotool", {"search", "--sync", "--onlyvisible", how, pattern}, timeout);
  return found.status == 0 ? FirstLine(found.out) : std::string();
}

}  // namespace

std::string ToolPath(const std::string& name) {
  const char* path = getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const fs::path candidate = fs::path(folder) / name;
    // The error_code overload makes a PATH folder that cannot be read count as no match instead of
    // throwing.
    std::error_code ignored;
    if (fs::is_regular_file(candidate, ignored)) return candidate.string();
  }
  throw std::runtime_error(name + " is not installed (scripts/install-deps)");
}

// -displayfd makes the server take the first display that is free and say which on stdout once
// it accepts connections, so that tests running side by side never share a server.
XServer::XServer() {
  server_ = std::make_unique<testsupport::Child>(
      ToolPath("Xvfb"), std::vector<std::string>{"-displayfd", "1", "-screen", "0", "1280x1024x24",
                                                 "-nolisten", "tcp"});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Waiting for the newline keeps a half-written display number from being used; "99\n" then gives
  // ":99".
  while (server_->Stdout().find('\n') == std::string::npos) {
    if (!server_->running() || std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("Xvfb did not start: " + server_->Stderr());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  display_ = ":" + FirstLine(server_->Stdout());
  setenv("DISPLAY", display_.c_str(), 1);
}

// Ended with SIGTERM so that it removes its lock file and socket.
XServer::~XServer() {
  unsetenv("DISPLAY");
  server_->Signal(SIGTERM);
  server_->Wait(std::chrono::seconds(10));
}

ToolResult RunTool(const std::string& name, const std::vector<std::string>& args,
                   std::chrono::milliseconds timeout) {
  testsupport::Child tool(ToolPath(name), args, {{"LC_ALL", "C.UTF-8"}});
  ToolResult result;
  // The output is read after the wait, so that it is complete.
  result.status = tool.Wait(timeout);
  result.out = tool.Stdout();
  result.err = tool.Stderr();
  return result;
}

std::string WaitForWindowOfClass(const std::string& pattern, std::chrono::milliseconds timeout) {
  return WaitForWindow("--classname", pattern, timeout);
}

std::string WaitForWindowNamed(const std::string& pattern, std::chrono::milliseconds timeout) {
  return WaitForWindow("--name", pattern, timeout);
}

void ClickAt(const std::string& window, int x, int y) {
  const ToolResult clicked = RunTool("xdotool", {"mousemove", "--window", window, std::to_string(x),
                                                 std::to_string(y), "click", "1"});
  EXPECT_EQ(clicked.status, 0) << clicked.err;
}

void AskToClose(const std::string& window) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XEvent event{};
  event.xclient.type = ClientMessage;
  // An empty id, as returned after a timed-out wait, makes stoul throw, so callers check the id
  // first.
  event.xclient.window = std::stoul(window);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window. It is only
  // queued here; XCloseDisplay sends it out before disconnecting.
  XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
  XCloseDisplay(display);
}

std::string Screenshot(const std::string& name) {
  const fs::path folder = fs::path(testsupport::BinaryDir()) / "gui-screenshots";
  fs::create_directories(folder);
  std::string path = (folder / (name + ".png")).string();
  const ToolResult shot = RunTool("import", {"-window", "root", path});
  EXPECT_EQ(shot.status, 0) << shot.err;
  return path;
}

}  // namespace guitest
