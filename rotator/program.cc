/*
 * Starts a rotation program and stays in its event loop until the end. RunProgram reads the
 * arguments, ties the loop's events to the methods of one window object, and picks the window or
 * the headless loop, whose result becomes the exit status. The load event prepares the environment
 * and makes the object, so it has to come before every other event.
 */
#include "rotator/program.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/codepage.h"
#include "platform/events.h"
#include "platform/program_folder.h"
#include "platform/service.h"
#include "platform/window.h"
#include "rotator/kavro.h"
#include "rotator/settings.h"

namespace rotator {

namespace {

// Words the schedule by the kind of build: service builds first, then those with a refresh count,
// then the rest.
std::string HelpText(const Build& build) {
  const std::string name(build.name);
  std::string schedule;
  if (build.service) {
    schedule =
        "Every 5 s tick, every SIGHUP and every SIGUSR1 runs a pass that gives every\n"
        "listed server new credentials.\n";
  } else if (build.refresh_count) {
    const int n = *build.refresh_count;
    // The count includes the tick of the pass itself: for a refresh_count of 13 the text says
    // every 12 ticks, which is a minute at 5 s each.
    schedule = "A pass runs on the first 5 s tick and then every " + std::to_string(n - 1) +
               " ticks; it renews the servers that are due.\n"
               "SIGUSR1 runs a forced pass at once: every listed server is renewed.\n";
  } else {
    schedule =
        "A pass runs on every 5 s tick; it renews the servers that are due.\n"
        "SIGUSR1 runs a forced pass at once: every listed server is renewed.\n";
  }
  return "usage: " + name + " [--headless] [--help]\n\n" +
         "Rotates the credentials of the site's FTP and streaming servers and publishes them\n"
         "in the central table serv.\n\n" +
         schedule +
         "\nFiles, in the folder of this program:\n"
         "  servers.asp   the server catalogue (tables sqlip, realserv, serv_u)\n"
         "  rotator.ini   [settings] FtpPasswordHash, CodePage, DatabaseTimeout\n\n"
         "Signals: SIGUSR1 clicks the refresh button" +
         (build.service ? std::string(", SIGHUP is the service event") : std::string()) +
         ", SIGTERM and SIGINT end the program after the running pass.\n"
         "--headless runs without the window even when a display is available.\n";
}

// Everything the program needs before its first event: the folder it works in, the code page of
// what it writes and how long it waits for the central database.
Environment PrepareEnvironment() {
  Environment environment;
  environment.program_folder = platform::ProgramFolder();
  platform::EnterFolder(environment.program_folder);
  // Built from the program's folder, not from the folder the program was started in.
  const std::string settings = SettingsPath(environment.program_folder);
  platform::SetAnsiCodePage(ReadCodePageSetting(settings));
  // Without the setting, the timeout that Environment starts with stays.
  if (const auto timeout = ReadDatabaseTimeout(settings)) environment.central.timeout = *timeout;
  return environment;
}

}  // namespace

int RunProgram(const Build& build, int argc, char** argv) {
  const std::string name(build.name);
  bool headless = false;
  // Arguments are taken in order and the first that settles the matter wins: "--help --bad" prints
  // the help and returns 0, "--bad --help" returns 2.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--headless") {
      headless = true;
    } else if (arg == "--help") {
      std::fputs(HelpText(build).c_str(), stdout);
      return 0;
    } else {
      std::fprintf(stderr, "%s: unknown argument %s (see %s --help)\n", name.c_str(), argv[i],
                   name.c_str());
      return 2;
    }
  }
  std::fprintf(stderr, "%s: started, pid %ld\n", name.c_str(), platform::ProcessId());
  std::fflush(stderr);

  // Made at Load, so that a failure to set up is reported like any other, by the loop.
  std::optional<kavro> form;
  platform::EventHandlers handlers;
  // The handlers hold references to this function's locals, which is sound because the loop runs
  // inside this call. The others dereference form, which is empty until this one has filled it.
  handlers.load = [&] {
    form.emplace(build, PrepareEnvironment());
    form->Form_Load();
  };
  handlers.tick = [&] { form->Timer1_Timer(); };
  handlers.click = [&] { form->Command1_Click(); };
  // Set for service builds only; in other builds the handler stays as EventHandlers makes it.
  if (build.service) handlers.service_event = [&] { form->NTService1_Event(); };

  platform::LoopOptions options;
  options.program_name = name;
  // The function itself is handed over, not called here, so the loop decides when to report
  // readiness.
  if (build.service) options.ready = platform::NotifyReady;

  // With --headless the display is not even asked for; without a display the program falls through
  // to the headless loop with the same handlers and options.
  if (!headless && platform::DisplayAvailable()) {
    platform::WindowLayout window;
    window.caption = std::string(KAVRO_PRODUCT_NAME) + "  " + KAVRO_SITE_ADDRESS;
    window.button_caption = "加密用户刷新";
    return platform::RunWindow(handlers, options, window);
  }
  return platform::RunHeadlessLoop(handlers, options);
}

}  // namespace rotator
