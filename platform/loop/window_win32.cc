// The rotation window on Windows: a top-level window with the caption, the button Command1 and
// the timer Timer1 (SetTimer) on it, driven by the same event taking as the headless loop
// (loop_win32.h): every handler runs outside any window procedure, so one pass runs to its end
// before the next message is looked at. The button's click comes to the window procedure as
// WM_COMMAND and is posted on as kClickMessage, which the loop takes like any other click.
//
// A failure the program does not outlive ends the loop; its error line goes to standard error
// first, then the same text shows in a message box. The box runs a modal loop of its own, which
// dispatches what comes meanwhile to the window procedure: the procedure runs no handler, and
// the timer is gone by then, so no pass runs inside the box. A stop while the box shows takes
// the box away. KAVRO_NO_MESSAGE_BOX=1 leaves the box out, for runs where nobody is there to
// dismiss it.
//
// Geometry is in twips, turned into pixels by the display's dots per inch.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/wide_text.h"
#include "platform/loop/handler_runner.h"
#include "platform/loop/loop.h"
#include "platform/loop/loop_win32.h"
#include "platform/loop/service_notices.h"
#include "platform/loop/stop_listener.h"
#include "platform/loop/window.h"
#include "platform/system_error_win32.h"

namespace platform {
namespace {

constexpr wchar_t kWindowClass[] = L"KavroRotationWindow";
constexpr UINT_PTR kTimerId = 1;  // Timer1
constexpr int kButtonId = 1;      // Command1
constexpr int kTwipsPerInch = 1440;

// What the window procedure reaches through the window's user data.
struct WindowState {
  StopListener* stops = nullptr;
  bool box_shown = false;
};

WindowState* StateOf(HWND window) {
  // The window's user data holds a pointer.
  return reinterpret_cast<WindowState*>(  // NOLINT(performance-no-int-to-ptr)
      GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  WindowState* state = StateOf(window);
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wparam) == kButtonId && HIWORD(wparam) == BN_CLICKED) {
        PostMessageW(window, kClickMessage, 0, 0);
      }
      return 0;
    case WM_CLOSE:
      if (state != nullptr && state->stops != nullptr) state->stops->Stop();
      // A stop while the failure's box shows takes the box away.
      if (state != nullptr && state->box_shown) {
        const HWND box = GetLastActivePopup(window);
        if (box != window) PostMessageW(box, WM_CLOSE, 0, 0);
      }
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

int DotsPerInch(int axis) {
  const HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, axis) : 96;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

struct Pixels {
  int x_dpi = DotsPerInch(LOGPIXELSX);
  int y_dpi = DotsPerInch(LOGPIXELSY);
  int X(int twips) const { return MulDiv(twips, x_dpi, kTwipsPerInch); }
  int Y(int twips) const { return MulDiv(twips, y_dpi, kTwipsPerInch); }
};

class RotationWindow {
 public:
  RotationWindow(const WindowLayout& layout, WindowState& state) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW kind{};
    kind.cbSize = sizeof kind;
    kind.lpfnWndProc = WindowProcedure;
    kind.hInstance = instance;
    kind.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    kind.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);  // NOLINT
    kind.lpszClassName = kWindowClass;
    if (!RegisterClassExW(&kind) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      throw LastWindowsError("RegisterClassExW");
    }
    const Pixels pixels;
    // The layout gives the client area; the window is that with its frame and caption.
    constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT frame{0, 0, pixels.X(layout.width), pixels.Y(layout.height)};
    AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
    window_ = CreateWindowExW(0, kWindowClass, base::WideFromUtf8(layout.caption).c_str(), kStyle,
                              pixels.X(layout.left), pixels.Y(layout.top), frame.right - frame.left,
                              frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
    if (window_ == nullptr) throw LastWindowsError("CreateWindowExW");
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
    const HWND button = CreateWindowExW(
        0, L"BUTTON", base::WideFromUtf8(layout.button_caption).c_str(),
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, pixels.X(layout.button_left),
        pixels.Y(layout.button_top), pixels.X(layout.button_width), pixels.Y(layout.button_height),
        window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kButtonId)),  // NOLINT
        instance, nullptr);
    if (button == nullptr) throw LastWindowsError("CreateWindowExW");
    SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                 TRUE);
  }
  ~RotationWindow() { DestroyWindow(window_); }
  RotationWindow(const RotationWindow&) = delete;
  RotationWindow& operator=(const RotationWindow&) = delete;

  HWND get() const { return window_; }

 private:
  HWND window_ = nullptr;
};

bool MessageBoxWanted() {
  const char* value = std::getenv("KAVRO_NO_MESSAGE_BOX");
  return value == nullptr || *value == '\0' || std::strcmp(value, "0") == 0;
}

// The error line first, so that the log holds it even when nobody dismisses the box.
int ReportWindowFailure(HWND window, WindowState& state, const LoopOptions& options,
                        const std::exception& failure) {
  KillTimer(window, kTimerId);
  const std::string line = ReportFailure(options.program_name, failure);
  if (MessageBoxWanted() && !(state.stops != nullptr && state.stops->stopped())) {
    state.box_shown = true;
    MessageBoxW(window, base::WideFromUtf8(line).c_str(),
                base::WideFromUtf8(options.program_name).c_str(), MB_OK | MB_ICONERROR);
    state.box_shown = false;
  }
  return 1;
}

int Run(const EventHandlers& handlers, const LoopOptions& options, const WindowLayout& layout) {
  StopListener stops(options.stop_during_handler);
  WindowState state;
  state.stops = &stops;
  RotationWindow window(layout, state);
  ServiceNotices notices(options.ready_after_first_handler);
  HandlerRunner runner(options, stops, notices);
  const LoopWindowScope reached(window.get());
  try {
    if (handlers.load) handlers.load();
    ShowWindow(window.get(), SW_SHOWNORMAL);
    UpdateWindow(window.get());
    if (SetTimer(window.get(), kTimerId, static_cast<UINT>(options.interval.count()), nullptr) ==
        0) {
      throw LastWindowsError("SetTimer");
    }
    if (options.ready) options.ready();
    TakeEvents(window.get(), stops, runner, handlers);
  } catch (const std::exception& failure) {
    return ReportWindowFailure(window.get(), state, options, failure);
  }
  return 0;
}

}  // namespace

// A program of an interactive session has a desktop to show the window on; a service's window
// station is not visible.
bool DisplayAvailable() {
  USEROBJECTFLAGS flags{};
  const HWINSTA station = GetProcessWindowStation();
  return station != nullptr &&
         GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr) &&
         (flags.dwFlags & WSF_VISIBLE) != 0;
}

int RunWindow(const EventHandlers& handlers, const LoopOptions& options,
              const WindowLayout& layout) {
  // Only the setting up of the window fails here; a handler's failure is reported inside.
  try {
    return Run(handlers, options, layout);
  } catch (const std::exception& failure) {
    ReportFailure(options.program_name, failure);
    return 1;
  }
}

}  // namespace platform
