// The rotation window: a top-level window with a caption, one push button and a periodic timer,
// delivering the same events as the headless loop (loop.h), signals included.
// Thread rule: call these from the program's main thread only; the handlers run on it.
#ifndef KAVRO_PLATFORM_LOOP_WINDOW_H_
#define KAVRO_PLATFORM_LOOP_WINDOW_H_

#include <string>

#include "platform/loop/loop.h"

namespace platform {

// Geometry in twips (1/1440 inch; 15 twips to a pixel at 96 dpi).
struct WindowLayout {
  std::string caption;
  int left = 5310, top = 4290, width = 5775, height = 2940;  // client area
  std::string button_caption;
  int button_left = 1920, button_top = 1440, button_width = 1695, button_height = 375;
};

// True when a window can be shown (a display is set and can be opened).
bool DisplayAvailable();

// Shows the window and runs its loop; same results as RunHeadlessLoop. A failure is written to
// standard error first, so that the log of an unattended machine holds it even when nobody
// dismisses the message box that then shows the same text.
int RunWindow(const EventHandlers& handlers, const LoopOptions& options,
              const WindowLayout& layout);

}  // namespace platform

#endif  // KAVRO_PLATFORM_LOOP_WINDOW_H_
