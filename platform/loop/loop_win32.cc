// The headless loop on Windows: a message-only window of the loop's thread (loop_win32.h), a
// timer on it (SetTimer), and the thread's message queue, from which the loop takes its events
// itself, so that every handler runs outside any window procedure and a failure leaves it as an
// exception. The system posts at most one WM_TIMER at a time, so ticks that fall due during a
// handler coalesce into one; clicks and service events that waited together count once. A stop
// (WM_CLOSE to the window; from another thread RequestStop: a console's Ctrl+C, Ctrl+Break, its
// closing, the end of the session, the service manager's stop) is looked for before every
// handler, so none of the events that were waiting with it runs; one from another thread also
// reaches the program while a handler runs (LoopOptions::stop_during_handler). Handlers run as
// HandlerRunner says, as on Linux.
#include <windows.h>

#include <atomic>
#include <string>

#include "base/error.h"
#include "base/wide_text.h"
#include "platform/loop/handler_runner.h"
#include "platform/loop/loop.h"
#include "platform/loop/loop_win32.h"
#include "platform/loop/service_notices.h"
#include "platform/loop/stop_listener.h"
#include "platform/system_error_win32.h"

namespace platform {

namespace {

constexpr UINT_PTR kTimerId = 1;

std::atomic<HWND> g_loop_window{nullptr};
// Set once the loop has returned: a console that is closing ends the process as soon as its
// control handler returns, so the handler waits for the running pass.
HANDLE g_loop_ended = nullptr;

BOOL WINAPI OnConsoleControl(DWORD event) {
  RequestStop();
  if ((event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) &&
      g_loop_ended != nullptr) {
    WaitForSingleObject(g_loop_ended, INFINITE);
  }
  return TRUE;
}

// The loop's listener, to which a WM_CLOSE sent to the window (handled by its procedure, on the
// loop's thread) goes.
StopListener* ListenerOf(HWND window) {
  // The window's user data holds a pointer.
  return reinterpret_cast<StopListener*>(  // NOLINT(performance-no-int-to-ptr)
      GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CALLBACK LoopWindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE:
      if (StopListener* stops = ListenerOf(window)) stops->Stop();
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

class LoopWindow {
 public:
  LoopWindow(const std::string& program_name, StopListener& stops) : stops_(stops) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW kind{};
    kind.cbSize = sizeof kind;
    kind.lpfnWndProc = LoopWindowProcedure;
    kind.hInstance = instance;
    kind.lpszClassName = kLoopWindowClass;
    // A second loop in one process finds the class made.
    if (!RegisterClassExW(&kind) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      throw LastWindowsError("RegisterClassExW");
    }
    window_ = CreateWindowExW(0, kLoopWindowClass, base::WideFromUtf8(program_name).c_str(), 0, 0,
                              0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (window_ == nullptr) throw LastWindowsError("CreateWindowExW");
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&stops_));
    g_loop_window = window_;
  }
  ~LoopWindow() {
    g_loop_window = nullptr;
    DestroyWindow(window_);
  }
  LoopWindow(const LoopWindow&) = delete;
  LoopWindow& operator=(const LoopWindow&) = delete;

  HWND get() const { return window_; }

  // True when a stop has been asked for, also by a WM_CLOSE that waits in the queue behind other
  // events (it is taken).
  bool StopAsked() {
    MSG message;
    if (PeekMessageW(&message, window_, WM_CLOSE, WM_CLOSE, PM_REMOVE)) stops_.Stop();
    return stops_.stopped();
  }

  // Takes the further `message`s that wait, so that they count as the one being handled.
  void TakeWaiting(UINT message) const {
    MSG waiting;
    while (PeekMessageW(&waiting, window_, message, message, PM_REMOVE)) {
    }
  }

 private:
  StopListener& stops_;
  HWND window_ = nullptr;
};

int Loop(const EventHandlers& handlers, const LoopOptions& options) {
  StopListener stops(options.stop_during_handler);
  LoopWindow window(options.program_name, stops);
  ServiceNotices notices(options.ready_after_first_handler);
  HandlerRunner runner(options, stops, notices);

  if (handlers.load) handlers.load();
  if (SetTimer(window.get(), kTimerId, static_cast<UINT>(options.interval.count()), nullptr) == 0) {
    throw LastWindowsError("SetTimer");
  }
  if (options.ready) options.ready();

  // Runs one handler unless a stop came first; false: the loop ends.
  auto run = [&](const std::function<void()>& handler) {
    return !window.StopAsked() && runner.Run(handler);
  };
  for (;;) {
    if (window.StopAsked()) return 0;
    MSG message;
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == -1) throw LastWindowsError("GetMessageW");
    if (got == 0) return 0;  // WM_QUIT
    if (message.hwnd == window.get()) {
      switch (message.message) {
        case WM_TIMER:
          if (handlers.tick && !run(handlers.tick)) return 0;
          continue;
        case kClickMessage:
          window.TakeWaiting(kClickMessage);
          if (handlers.click && !run(handlers.click)) return 0;
          continue;
        case kServiceEventMessage:
          window.TakeWaiting(kServiceEventMessage);
          if (handlers.service_event && !run(handlers.service_event)) return 0;
          continue;
        case WM_CLOSE:
          return 0;
        default:
          break;
      }
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace

void RequestStop() {
  StopListener::Take();
  if (const HWND window = g_loop_window.load()) PostMessageW(window, WM_CLOSE, 0, 0);
}

void BlockProgramSignals() {
  if (g_loop_ended != nullptr) return;
  g_loop_ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

int RunHeadlessLoop(const EventHandlers& handlers, const LoopOptions& options) {
  if (g_loop_ended != nullptr) ResetEvent(g_loop_ended);
  int status = 1;
  try {
    status = Loop(handlers, options);
  } catch (const std::exception& failure) {
    ReportFailure(options.program_name, failure);
  }
  if (g_loop_ended != nullptr) SetEvent(g_loop_ended);
  return status;
}

}  // namespace platform
