// For the Windows files of this folder and their tests: how other programs and threads reach the
// headless loop (loop_win32.cc). The loop's window is a message-only window (it needs no desktop,
// as a service has none) of class kLoopWindowClass, named for the program:
// FindWindowExW(HWND_MESSAGE, nullptr, kLoopWindowClass, name) finds it.
#ifndef KAVRO_PLATFORM_LOOP_LOOP_WIN32_H_
#define KAVRO_PLATFORM_LOOP_LOOP_WIN32_H_

#include <windows.h>

namespace platform {

inline constexpr wchar_t kLoopWindowClass[] = L"KavroHeadlessLoop";

// Posted to the loop's window: a click of the button, the service-host event. WM_CLOSE posted or
// sent there ends the loop after the running handler.
inline constexpr UINT kClickMessage = WM_APP + 1;
inline constexpr UINT kServiceEventMessage = WM_APP + 2;

// Ends the running loop after its running handler, or the next loop of the process at once when
// none runs; a handler that runs meanwhile gets the loop's stop_during_handler. Any thread.
void RequestStop();

}  // namespace platform

#endif  // KAVRO_PLATFORM_LOOP_LOOP_WIN32_H_
