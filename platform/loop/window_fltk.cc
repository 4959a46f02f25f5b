// The rotation window on X11 with FLTK 1.3: caption, one button, the periodic timer, and the
// program's signals, all delivered on the one user-interface thread.
//
// A handler runs inside an FLTK callback and never yields to the toolkit, so the window does not
// answer while it runs; clicks, signals and ticks that arrive meanwhile wait in the X connection,
// the signalfd and the timer, and are handled when it returns, unless a stop signal came
// meanwhile: that is looked for before every handler (the stop listener takes it at once).
//
// Environment: KAVRO_NO_MESSAGE_BOX=1 leaves out the message box of a failure (the error line on
// standard error stays), for runs where nobody is there to dismiss it, such as tests under Xvfb.
#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/x.H>
#include <signal.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/error.h"
#include "platform/loop/handler_runner.h"
#include "platform/loop/program_signals_linux.h"
#include "platform/loop/service_notices.h"
#include "platform/loop/stop_listener.h"
#include "platform/loop/window.h"
#include "platform/unique_fd_posix.h"

namespace platform {
namespace {

constexpr int kTwipsPerPixel = 15;

// FLTK 1.3 draws a text with exactly one font and has no fallback for missing glyphs, and its
// default sans face has no Chinese. This face covers Latin and CJK; fontconfig picks the nearest
// match when it is not installed. The leading blank tells FLTK "regular, not bold or italic".
constexpr const char* kCjkFontName = " WenQuanYi Micro Hei";
constexpr Fl_Font kCjkFont = FL_FREE_FONT;
constexpr Fl_Fontsize kFontSize = 12;

int Pixels(int twips) { return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel; }

// The failure being handled, as the error line tells it. Nothing may unwind through the toolkit's
// callbacks, so a handler's failure is caught whatever it is; a std::exception keeps what
// base::ErrorOf makes of it, and anything else is still a failure with a number.
base::Error CaughtFailure() {
  try {
    throw;
  } catch (const std::exception& failure) {
    return base::ErrorOf(failure);
  } catch (...) {
    return base::Error(base::kInternalError, "unknown failure");
  }
}

// Everything the callbacks share. FLTK callbacks carry one void*, so they get a pointer to this.
struct Session {
  const EventHandlers* handlers = nullptr;
  Fl_Window* window = nullptr;
  StopListener* stops = nullptr;
  HandlerRunner* runner = nullptr;
  int event_fd = -1;
  int timer_fd = -1;
  bool closing = false;
  std::optional<base::Error> failure;

  // Runs one event's handler to its end, unless a stop came first. A failure the program does
  // not outlive stops the loop: nothing more is delivered, and RunWindow reports it once the loop
  // is left.
  void Deliver(const std::function<void()>& handler) {
    if (failure || closing || !handler) return;
    try {
      if (!runner->Run(handler)) closing = true;
    } catch (...) {
      failure = CaughtFailure();
    }
  }
  bool done() const { return failure || closing || !window->shown(); }
};

// The timer is a timerfd, as in the headless loop: the expirations that pile up while a handler
// runs are read as one, so at most one tick follows a long handler, and the ticks keep the grid
// of the moment the timer started.
void OnTick(int fd, void* data) {
  auto& session = *static_cast<Session*>(data);
  uint64_t expirations = 0;
  if (read(fd, &expirations, sizeof expirations) != static_cast<ssize_t>(sizeof expirations)) {
    return;
  }
  session.Deliver(session.handlers->tick);
}

void OnClick(Fl_Widget*, void* data) {
  auto& session = *static_cast<Session*>(data);
  session.Deliver(session.handlers->click);
}

// Closing the window (the window manager's close) ends the program; Escape, which FLTK would
// take as a close, does not: the window has no keyboard way out.
void OnWindowClose(Fl_Widget* widget, void*) {
  if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
  widget->hide();
}

// One signal per call, so that every signal's handler runs to its end before FLTK looks at the
// timer and the X connection again; FLTK calls back while more are pending.
void OnEventSignal(int fd, void* data) {
  auto& session = *static_cast<Session*>(data);
  switch (TakeEvent(fd)) {
    case SignalEvent::kClick:
      session.Deliver(session.handlers->click);
      break;
    case SignalEvent::kServiceEvent:
      session.Deliver(session.handlers->service_event);
      break;
    case SignalEvent::kNone:
      break;
  }
}

void OnStop(int, void* data) {
  auto& session = *static_cast<Session*>(data);
  session.stops->TakeWakeup();
  if (session.stops->stopped()) session.closing = true;
}

void StartTimer(int fd, std::chrono::milliseconds interval) {
  const auto ms = interval.count();
  itimerspec period{};
  period.it_interval.tv_sec = static_cast<time_t>(ms / 1000);
  period.it_interval.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  period.it_value = period.it_interval;
  if (timerfd_settime(fd, 0, &period, nullptr) != 0) {
    throw base::SystemError("timerfd_settime", errno);
  }
}

bool MessageBoxWanted() {
  const char* value = std::getenv("KAVRO_NO_MESSAGE_BOX");
  return value == nullptr || *value == '\0' || std::strcmp(value, "0") == 0;
}

// While the box is shown the program is ending: SIGTERM / SIGINT only take the box away, and the
// others wait unread. fl_alert runs until its window is hidden, and it is the modal one.
void OnStopDuringBox(int, void* data) {
  auto& stops = *static_cast<StopListener*>(data);
  stops.TakeWakeup();
  if (!stops.stopped()) return;
  if (Fl_Window* box = Fl::modal()) box->hide();
}

// The failure's one line goes to standard error before the box: the log then holds it even when
// nobody is at the console to dismiss the box. Nothing is delivered any more meanwhile. A failure
// of Load, before the window is shown, gets its box too: the operator who started the program
// sees why no window came.
int ReportWindowFailure(const Session& session, const LoopOptions& options) {
  Fl::remove_fd(session.timer_fd);
  Fl::remove_fd(session.event_fd);
  Fl::remove_fd(session.stops->fd());
  const std::string line = ReportFailure(options.program_name, *session.failure);
  if (MessageBoxWanted()) {
    Fl::add_fd(session.stops->fd(), FL_READ, OnStopDuringBox, session.stops);
    fl_message_title(options.program_name.c_str());
    fl_alert("%s", line.c_str());
    Fl::remove_fd(session.stops->fd());
  }
  return 1;
}

int Run(const EventHandlers& handlers, const LoopOptions& options, const WindowLayout& layout) {
  StopListener stops(options.stop_during_handler);
  const UniqueFd event_fd(OpenEventSignals());
  const UniqueFd timer_fd(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
  if (!timer_fd.valid()) throw base::SystemError("timerfd_create", errno);
  ServiceNotices notices(options.ready_after_first_handler);
  HandlerRunner runner(options, stops, notices);
  Session session;
  session.handlers = &handlers;
  session.stops = &stops;
  session.runner = &runner;
  session.event_fd = event_fd.get();
  session.timer_fd = timer_fd.get();

  Fl::set_font(kCjkFont, kCjkFontName);
  fl_message_font(kCjkFont, kFontSize);

  Fl_Window window(Pixels(layout.left), Pixels(layout.top), Pixels(layout.width),
                   Pixels(layout.height));
  // UTF-8; FLTK sets it as _NET_WM_NAME too. The icon title is the whole caption as well (FLTK
  // would take what follows the last "/" of it, as if it were a file name).
  window.label(layout.caption.c_str(), layout.caption.c_str());
  window.xclass(options.program_name.c_str());
  window.callback(OnWindowClose);
  Fl_Button button(Pixels(layout.button_left), Pixels(layout.button_top),
                   Pixels(layout.button_width), Pixels(layout.button_height));
  button.label(layout.button_caption.c_str());
  button.labelfont(kCjkFont);
  button.labelsize(kFontSize);
  button.callback(OnClick, &session);
  window.end();
  window.size_range(window.w(), window.h(), window.w(), window.h());
  session.window = &window;

  if (handlers.load) {
    try {
      handlers.load();
    } catch (...) {
      session.failure = CaughtFailure();
      return ReportWindowFailure(session, options);
    }
  }

  Fl::add_fd(stops.fd(), FL_READ, OnStop, &session);
  Fl::add_fd(session.event_fd, FL_READ, OnEventSignal, &session);
  Fl::add_fd(session.timer_fd, FL_READ, OnTick, &session);
  window.show();
  StartTimer(session.timer_fd, options.interval);
  Fl::flush();
  if (options.ready) options.ready();

  while (!session.done()) {
    notices.Poll();
    const std::optional<std::chrono::milliseconds> left = notices.TimeToNextNotice();
    Fl::wait(left ? static_cast<double>(left->count()) / 1000.0 : 1e20);
  }

  const int status = session.failure ? ReportWindowFailure(session, options) : 0;
  Fl::remove_fd(session.timer_fd);
  Fl::remove_fd(session.event_fd);
  Fl::remove_fd(stops.fd());
  window.hide();
  Fl::flush();
  return status;
}

}  // namespace

// The connection that answers the question is kept and handed to FLTK: closing it would make an
// X server without other clients reset itself, and the window's own connection, opened a moment
// later, could then be refused.
bool DisplayAvailable() {
  if (fl_display != nullptr) return true;
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return false;
  Display* display = XOpenDisplay(name);
  if (display == nullptr) return false;
  fl_open_display(display);
  return true;
}

int RunWindow(const EventHandlers& handlers, const LoopOptions& options,
              const WindowLayout& layout) {
  // Only the setting up of the loop fails here; a handler's failure is reported inside.
  try {
    return Run(handlers, options, layout);
  } catch (const std::exception& failure) {
    ReportFailure(options.program_name, failure);
    return 1;
  }
}

}  // namespace platform
