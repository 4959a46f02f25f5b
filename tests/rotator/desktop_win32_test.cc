// The rotation window and the service of the Windows build under Wine, each in a Wine prefix of
// its own on Xvfb (tests/support/wine_run.sh, KAVRO_WINE_DESKTOP): the window found by its
// caption, laid out in twips by the display's dots per inch, its button's text read back and the
// button clicked for a forced pass, closed with WM_CLOSE; the service installed, started, sent
// its control code for a pass, stopped and removed through the service manager's own calls.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/wide_text.h"
#include "tests/rotator/site.h"
#include "tests/support/process.h"

namespace rotatortest {
namespace {

using std::chrono::seconds;

constexpr int kLongPeriod = 100;  // 4.2 days: only a forced pass renews these servers

// A streaming server real1 (row 1) with a long period, in `site`.
void AddStreamingServer(Site& site) {
  site.AddStreamingServer("real1", site.ServerFolder("real1", /*with_users=*/true), kLongPeriod,
                          "/srv/real");
  site.AddServRow(1, "real1", Now() - 1, "member", "old-password");
}

bool RenewedSince(Site& site, double before) {
  return site.ReadServ(1).times.AsDateTime() != before;
}

int Pixels(int twips, int dpi) { return MulDiv(twips, dpi, 1440); }

std::string TextOf(HWND window) {
  wchar_t text[256] = {};
  const int length = GetWindowTextW(window, text, 256);
  return base::Utf8FromWide(std::wstring_view(text, static_cast<size_t>(length)));
}

TEST(WindowsDesktopTest, TheWindowIsFoundByItsCaptionAndItsButtonRunsAForcedPass) {
  Site site("kavrosync");
  AddStreamingServer(site);
  const double before = site.ReadServ(1).times.AsDateTime();
  auto child = site.Start({});

  const std::wstring caption = base::WideFromUtf8(KAVRO_PRODUCT_NAME "  " KAVRO_SITE_ADDRESS);
  HWND window = nullptr;
  ASSERT_TRUE(
      WaitUntil([&] { return (window = FindWindowW(nullptr, caption.c_str())); }, seconds(30)))
      << child->Stderr();
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  EXPECT_EQ(process, static_cast<DWORD>(child->pid()));
  // The program makes its button just after the window, which may be found in between.
  HWND button = nullptr;
  ASSERT_TRUE(WaitUntil(
      [&] { return (button = FindWindowExW(window, nullptr, L"Button", nullptr)) != nullptr; },
      seconds(10)));
  EXPECT_EQ(TextOf(button), "加密用户刷新");

  const HDC screen = GetDC(nullptr);
  const int x_dpi = GetDeviceCaps(screen, LOGPIXELSX);
  const int y_dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  RECT client{};
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, Pixels(5775, x_dpi));
  EXPECT_EQ(client.bottom, Pixels(2940, y_dpi));
  RECT outer{};
  GetWindowRect(window, &outer);
  EXPECT_EQ(outer.left, Pixels(5310, x_dpi));
  EXPECT_EQ(outer.top, Pixels(4290, y_dpi));
  RECT place{};
  GetWindowRect(button, &place);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);  // NOLINT
  EXPECT_EQ(place.left, Pixels(1920, x_dpi));
  EXPECT_EQ(place.top, Pixels(1440, y_dpi));
  EXPECT_EQ(place.right - place.left, Pixels(1695, x_dpi));
  EXPECT_EQ(place.bottom - place.top, Pixels(375, y_dpi));

  ASSERT_TRUE(PostMessageW(button, BM_CLICK, 0, 0));
  EXPECT_TRUE(WaitUntil([&] { return RenewedSince(site, before); }, seconds(20)))
      << child->Stderr();
  ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
  EXPECT_EQ(child->Wait(seconds(30)), 0) << child->Stderr();
  EXPECT_TRUE(testsupport::FileExists(site.folder() + "\\real1\\users\\member"));
  site.ExpectNoSecretsIn(child->Stdout() + child->Stderr());
}

// The children of `window` (a message box: its icon, its text, its button), by their text.
std::vector<std::string> TextsOfChildren(HWND window) {
  std::vector<std::string> texts;
  for (HWND child = nullptr; (child = FindWindowExW(window, child, nullptr, nullptr));) {
    texts.push_back(TextOf(child));
  }
  return texts;
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A failure the program does not outlive (the catalogue is gone at the first tick) shows its error
// line in a message box too. While the box shows, nothing runs a pass: neither the timer nor a
// click. A stop takes the box away, and the program ends with status 1. With
// KAVRO_NO_MESSAGE_BOX=1 there is no box, and the program ends at once.
TEST(WindowsDesktopTest, AFailureShowsItsErrorLineInABoxWhichAStopTakesAway) {
  Site site("kavrosync");
  std::filesystem::remove(testsupport::PathOf(site.folder() + "/servers.asp"));
  auto child = site.Start({});
  const std::string line = "kavrosync: error 53: ";
  ASSERT_TRUE(child->WaitForStderr(line, seconds(30))) << child->Stderr();
  HWND box = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (box = FindWindowW(L"#32770", L"kavrosync")); }, seconds(20)));
  const std::string err = child->Stderr();
  const std::string error_line =
      err.substr(err.find(line), err.find('\n', err.find(line)) - err.find(line));
  const std::vector<std::string> texts = TextsOfChildren(box);
  EXPECT_NE(std::find(texts.begin(), texts.end(), error_line), texts.end())
      << error_line << " | " << testing::PrintToString(texts);

  const HWND window =
      FindWindowW(nullptr, base::WideFromUtf8(KAVRO_PRODUCT_NAME "  " KAVRO_SITE_ADDRESS).c_str());
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(PostMessageW(FindWindowExW(window, nullptr, L"Button", nullptr), BM_CLICK, 0, 0));
  Sleep(6000);  // longer than the timer's interval
  EXPECT_EQ(CountOf(child->Stderr(), line), 1u) << child->Stderr();
  EXPECT_TRUE(child->running());

  ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
  EXPECT_EQ(child->Wait(seconds(30)), 1) << child->Stderr();
  EXPECT_FALSE(IsWindow(box));

  SetEnvironmentVariableW(L"KAVRO_NO_MESSAGE_BOX", L"1");
  auto unattended = site.Start({});
  SetEnvironmentVariableW(L"KAVRO_NO_MESSAGE_BOX", nullptr);
  EXPECT_EQ(unattended->Wait(seconds(30)), 1) << unattended->Stderr();
  EXPECT_EQ(CountOf(unattended->Stderr(), line), 1u) << unattended->Stderr();
}

struct ServiceHandle {
  explicit ServiceHandle(SC_HANDLE h) : handle(h) {}
  ~ServiceHandle() {
    if (handle != nullptr) CloseServiceHandle(handle);
  }
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;
  SC_HANDLE handle;
};

std::optional<DWORD> StateOf(SC_HANDLE service) {
  SERVICE_STATUS status{};
  if (!QueryServiceStatus(service, &status)) return std::nullopt;
  return status.dwCurrentState;
}

// The program run as an operator runs it, for --install and --uninstall.
int RunProgram(Site& site, const std::vector<std::string>& args, std::string* out) {
  testsupport::Child child(site.program_path(), args);
  const int status = child.Wait(seconds(30));
  *out = child.Stdout() + child.Stderr();
  return status;
}

// The event types the source "Simple" is registered for in the Application log; nullopt when it
// is not registered.
std::optional<DWORD> EventSourceTypes() {
  DWORD types = 0;
  DWORD size = sizeof types;
  if (RegGetValueW(HKEY_LOCAL_MACHINE,
                   L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Simple",
                   L"TypesSupported", RRF_RT_REG_DWORD, nullptr, &types, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return types;
}

TEST(WindowsDesktopTest, TheServiceRunsAPassOnItsControlCodeAndStopsAfterIt) {
  Site site("kavrosvc");
  AddStreamingServer(site);
  std::string out;
  ASSERT_EQ(RunProgram(site, {"--install", "--site", site.folder()}, &out), 0) << out;
  EXPECT_EQ(out, "kavrosvc: installed the service Simple\r\n");
  // Its lines go to the event log, as error, warning and information events of its own source.
  EXPECT_EQ(EventSourceTypes(), static_cast<DWORD>(EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE |
                                                   EVENTLOG_INFORMATION_TYPE));

  const ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  ASSERT_NE(manager.handle, nullptr);
  {
    const ServiceHandle service(OpenServiceW(manager.handle, L"Simple", SERVICE_ALL_ACCESS));
    ASSERT_NE(service.handle, nullptr) << GetLastError();
    wchar_t display[64] = {};
    DWORD size = 64;
    ASSERT_TRUE(GetServiceDisplayNameW(manager.handle, L"Simple", display, &size));
    EXPECT_EQ(std::wstring(display), L"Simple Service");

    ASSERT_TRUE(StartServiceW(service.handle, 0, nullptr));
    // Running once the first pass (the first tick's, 5 s after the start) has ended well.
    EXPECT_EQ(StateOf(service.handle), SERVICE_START_PENDING);
    ASSERT_TRUE(WaitUntil([&] { return StateOf(service.handle) == SERVICE_RUNNING; }, seconds(30)));
    EXPECT_TRUE(testsupport::FileExists(site.folder() + "\\real1\\users\\member"));

    // The control code's pass comes long before the next tick's.
    const double before = site.ReadServ(1).times.AsDateTime();
    SERVICE_STATUS status{};
    ASSERT_TRUE(ControlService(service.handle, 128, &status));
    EXPECT_TRUE(WaitUntil([&] { return RenewedSince(site, before); }, seconds(3)));

    ASSERT_TRUE(ControlService(service.handle, SERVICE_CONTROL_STOP, &status));
    EXPECT_TRUE(WaitUntil([&] { return StateOf(service.handle) == SERVICE_STOPPED; }, seconds(30)));
  }

  ASSERT_EQ(RunProgram(site, {"--uninstall"}, &out), 0) << out;
  EXPECT_EQ(out, "kavrosvc: removed the service Simple\r\n");
  EXPECT_EQ(EventSourceTypes(), std::nullopt);
  const ServiceHandle gone(OpenServiceW(manager.handle, L"Simple", SERVICE_QUERY_STATUS));
  EXPECT_EQ(gone.handle, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
}

}  // namespace
}  // namespace rotatortest
