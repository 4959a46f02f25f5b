// For the loops of this folder: a stop (SIGTERM / SIGINT on Linux; on Windows the console's
// control events, the service manager's stop, WM_CLOSE to the loop's window) taken also while a
// handler runs. The loop learns of it at its next look; a stop that comes while a handler runs
// also calls `during_handler` at once, on the thread that took the stop, so that the program can
// cut short what the handler waits for (a database that does not answer) instead of letting the
// stop wait for it.
//
// Each system declares the class in a header of its own, with this interface:
//   explicit StopListener(std::function<void()> during_handler);  // throws base::Error
//   bool stopped() const;     // a stop has come
//   bool BeginHandler();      // a handler is about to run; false (it must not) after a stop
//   void EndHandler();
//
// Thread rule: the loop's thread calls BeginHandler, EndHandler and stopped(); `during_handler`
// runs on the thread that took the stop and must be safe there.
#ifndef KAVRO_PLATFORM_LOOP_STOP_LISTENER_H_
#define KAVRO_PLATFORM_LOOP_STOP_LISTENER_H_

#ifdef _WIN32
#include "platform/loop/stop_listener_win32.h"
#else
#include "platform/loop/stop_listener_linux.h"
#endif

#endif  // KAVRO_PLATFORM_LOOP_STOP_LISTENER_H_
