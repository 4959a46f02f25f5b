// The window where no toolkit is built in: there is never a display to show it on, so the
// program always runs the headless loop.
#include "platform/loop/window.h"

namespace platform {

bool DisplayAvailable() { return false; }

int RunWindow(const EventHandlers& handlers, const LoopOptions& options, const WindowLayout&) {
  return RunHeadlessLoop(handlers, options);
}

}  // namespace platform
