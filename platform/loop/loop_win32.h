// For the Windows files of this folder and their tests: how other programs and threads reach the
// loops (loop_win32.cc, window_win32.cc), and what both share. The headless loop's window is a
// message-only window (it needs no desktop, as a service has none) of class kLoopWindowClass,
// named for the program: FindWindowExW(HWND_MESSAGE, nullptr, kLoopWindowClass, name) finds it.
// The rotation window takes the same messages.
//
// Thread rule: TakeEvents on the loop's thread; RequestStop and PostToLoop from any thread.
#ifndef KAVRO_PLATFORM_LOOP_LOOP_WIN32_H_
#define KAVRO_PLATFORM_LOOP_LOOP_WIN32_H_

#include <windows.h>

#include "platform/loop/handler_runner.h"
#include "platform/loop/loop.h"
#include "platform/loop/stop_listener.h"

namespace platform {

inline constexpr wchar_t kLoopWindowClass[] = L"KavroHeadlessLoop";

// Posted to the loop's window: a click of the button, the service-host event. WM_CLOSE posted or
// sent there ends the loop after the running handler.
inline constexpr UINT kClickMessage = WM_APP + 1;
inline constexpr UINT kServiceEventMessage = WM_APP + 2;

// Posts `message` (kClickMessage, kServiceEventMessage) to the running loop's window; false when
// no loop runs.
bool PostToLoop(UINT message);

// For the loops: takes the events of the thread's queue for `window` (made on this thread, its
// procedure giving a sent WM_CLOSE to `stops`) and runs their handlers through `runner`, outside
// any window procedure, until a stop (returns) or a failure the program does not outlive
// (thrown). Other messages are dispatched.
void TakeEvents(HWND window, StopListener& stops, HandlerRunner& runner,
                const EventHandlers& handlers);

// While one lives, RequestStop and PostToLoop reach `window`.
class LoopWindowScope {
 public:
  explicit LoopWindowScope(HWND window);
  ~LoopWindowScope();
  LoopWindowScope(const LoopWindowScope&) = delete;
  LoopWindowScope& operator=(const LoopWindowScope&) = delete;
};

// Ends the running loop after its running handler, or the next loop of the process at once when
// none runs; a handler that runs meanwhile gets the loop's stop_during_handler. Any thread.
void RequestStop();

}  // namespace platform

#endif  // KAVRO_PLATFORM_LOOP_LOOP_WIN32_H_
