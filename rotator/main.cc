// The start of every rotation program, compiled once per build with the build's name as
// KAVRO_BUILD_NAME: arguments, the started line, the working folder, the code page, and the loop
// (window or headless) that delivers the events to the window object.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/datetime.h"
#include "base/error.h"
#include "platform/clock.h"
#include "platform/connection_name.h"
#include "platform/files/codepage.h"
#include "platform/loop/log.h"
#include "platform/loop/loop.h"
#include "platform/loop/service.h"
#include "platform/loop/window.h"
#include "platform/program_folder.h"
#include "platform/system_random.h"
#include "rotator/builds.h"
#include "rotator/failure_scope.h"
#include "rotator/ftp_password_hash.h"
#include "rotator/kavro.h"
#include "rotator/settings.h"
#include "rotator/site_check.h"
#include "rotator/site_folder.h"
#include "stores/connection.h"

namespace rotator {

namespace {

// How long a database call may still take once the program is asked to stop.
constexpr std::chrono::milliseconds kStopGrace{500};

std::string HelpText(const Build& build) {
  const std::string name(build.name);
  std::string schedule;
  if (build.service) {
    schedule =
        "Every 5 s tick, every SIGHUP and every SIGUSR1 runs a pass that gives every\n"
        "listed server new credentials.\n";
  } else if (build.refresh_count) {
    const int n = *build.refresh_count;
    schedule = "A pass runs on the first 5 s tick and then every " + std::to_string(n - 1) +
               " ticks; it renews the servers that are due.\n"
               "SIGUSR1 runs a forced pass at once: every listed server is renewed.\n";
  } else {
    schedule =
        "A pass runs on every 5 s tick; it renews the servers that are due.\n"
        "SIGUSR1 runs a forced pass at once: every listed server is renewed.\n";
  }
  return "usage: " + name + " [--headless] [--site DIR] [--help | -h] [--version]\n" + "       " +
         name + " --check [--site DIR]\n" + "       " + name +
         " --ftp-password-hash < PASSWORD-FILE\n\n" +
         "Rotates the credentials of the site's FTP and streaming servers and publishes them\n"
         "in the central table serv.\n\n" +
         schedule +
         "\nFiles, in the folder of this program or the DIR of --site, which is also its\n"
         "working folder (the installed units pass --site /etc/kavro):\n"
         "  servers.asp   the server catalogue: an SQLite file with the tables sqlip, realserv\n"
         "                and serv_u, opened through the ODBC driver SQLite3. It holds the\n"
         "                central password: mode 0640, group kavro.\n"
         "  rotator.ini   the settings, section [settings]:\n"
         "    FtpPasswordHash=  the password entry of new FTP accounts: two lowercase letters\n"
         "                      and 32 uppercase hexadecimal digits; no default, needed once an\n"
         "                      FTP server is renewed\n"
         "    CodePage=         the code page of the servers' files, an iconv name such as\n"
         "                      CP936; default: the locale's, UTF-8 under the C locale\n"
         "    DatabaseTimeout=  seconds a central database login or statement may take;\n"
         "                      default 30\n"
         "    LogLevel=         info (default): a line for every server a pass renewed or\n"
         "                      skipped; warning: only the lines that tell of something\n"
         "                      wrong. Failures are always written.\n"
         "                rotator.ini is read at the start and again at the start of every\n"
         "                pass; servers.asp at every pass. A change applies at the next pass.\n\n"
         "The central database is reached through the ODBC driver named \"SQL Server\" in\n"
         "odbcinst.ini, with server=<sqlip>, uid=sa, pwd=<sqlpwd>, database=zumeo.\n\n"
         "Signals: SIGUSR1 clicks the refresh button" +
         (build.service ? std::string(", SIGHUP is the service event") : std::string()) +
         ";\nSIGTERM and SIGINT end the program after the running pass; a pass waiting on the\n"
         "central database gives that wait up at once, and publishes nothing for its server.\n"
         "A server that fails (its folder, its files, its values) is skipped and the pass\n"
         "goes on; a pass that fails as a whole (the central database) is tried again at the\n"
         "next tick. Only unusable settings, catalogue or sqlip row end the program.\n"
         "Time: due checks and the FTP accounts' expiry use local time; run every program of\n"
         "a site in the site's zone (TZ=Asia/Shanghai, for example).\n"
         "--headless runs without the window even when a display is available.\n"
         "--check reads the settings and the catalogue, logs in to the central database and\n"
         "looks at every file a pass would replace (folder there and writable, owner, group\n"
         "and mode it can keep); it prints one line per problem, or ok, exits 0 (ok) or 1,\n"
         "and writes nothing.\n"
         "--ftp-password-hash reads a password (the first line of standard input) and prints\n"
         "its FtpPasswordHash= entry, with a salt of its own; it writes no file.\n";
}

// Everything the program needs before its first event: the folder it works in, the code page of
// what it writes, how long it waits for the central database, and where its pass log goes. The
// settings are read here, so that a bad file ends the program at its start, and again at the
// start of every pass, so that a change applies at the next pass without a restart.
Environment PrepareEnvironment(const std::string& site) {
  Environment environment;
  environment.program_folder = SiteFolder(site);
  platform::EnterFolder(environment.program_folder);
  const std::string settings = SettingsPath(environment.program_folder);
  // Set on the loop's thread at the start of a pass, read by the log lines of that pass.
  auto lowest = std::make_shared<std::atomic<platform::Priority>>(platform::Priority::kInfo);
  environment.log = [lowest](platform::Priority priority, const std::string& line) {
    if (priority <= lowest->load()) platform::LogLine(priority, line);
  };
  environment.pass_ended = [](const PassCounts& counts) {
    platform::NotifyStatus("last pass " + base::TimeOfDayText(platform::LocalNow()) + ": " +
                           StatusText(counts));
  };
  environment.pass_failed = [](const std::exception& failure) {
    platform::NotifyStatus("last pass " + base::TimeOfDayText(platform::LocalNow()) +
                           " failed: " + base::ErrorText(base::ErrorOf(failure)));
  };
  const std::chrono::seconds fallback_timeout = environment.central.timeout;
  environment.pass_begins = [settings, lowest, fallback_timeout](Environment& now) {
    platform::SetAnsiCodePage(ReadCodePageSetting(settings));
    lowest->store(ReadLogLevel(settings));
    now.central.timeout = ReadDatabaseTimeout(settings).value_or(fallback_timeout);
  };
  environment.pass_begins(environment);
  return environment;
}

// --check: every problem on a line of its own, or one line "ok"; the status says which.
int CheckSiteFolder(const std::string& name, const std::string& site) {
  std::vector<base::Error> problems;
  try {
    const std::string folder = SiteFolder(site);
    // The central database served by the SQLite driver is a file named relative to it.
    platform::EnterFolder(folder);
    problems = CheckSite(folder);
  } catch (const std::exception& failure) {
    platform::LogLine(platform::Priority::kError, base::ErrorLine(name, failure));
    return 1;
  }
  for (const base::Error& problem : problems) {
    platform::LogLine(platform::Priority::kError, base::ErrorLine(name, problem));
  }
  if (!problems.empty()) return 1;
  platform::LogLine(platform::Priority::kInfo, name + ": ok");
  return 0;
}

// Runs the program of `build`; returns the exit status.
int RunProgram(const Build& build, int argc, char** argv) {
  const std::string name(build.name);
  bool headless = false;
  bool check = false;
  std::string site;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--headless") {
      headless = true;
    } else if (arg == "--check") {
      check = true;
    } else if (arg == "--site" && i + 1 < argc) {
      site = argv[++i];
    } else if (arg == "--ftp-password-hash") {
      return PrintFtpPasswordHash(name, std::cin, std::cout, std::cerr, platform::SystemRandomWord);
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(HelpText(build).c_str(), stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("%s %s\n", name.c_str(), KAVRO_VERSION);
      return 0;
    } else {
      std::fprintf(stderr, "%s: unknown argument %s (see %s --help)\n", name.c_str(), argv[i],
                   name.c_str());
      return 2;
    }
  }
  if (check) return CheckSiteFolder(name, site);
  platform::LogLine(platform::Priority::kInfo,
                    name + ": started, pid " + std::to_string(platform::ProcessId()));

  // Made at Load, so that a failure to set up is reported like any other, by the loop.
  std::optional<kavro> form;
  platform::EventHandlers handlers;
  handlers.load = [&] {
    form.emplace(build, PrepareEnvironment(site));
    form->Form_Load();
  };
  handlers.tick = [&] { form->Timer1_Timer(); };
  handlers.click = [&] { form->Command1_Click(); };
  if (build.service) handlers.service_event = [&] { form->NTService1_Event(); };

  platform::LoopOptions options;
  options.program_name = name;
  // The service is ready once a pass has ended: a configuration that fails its first pass fails
  // the start.
  options.ready_after_first_handler = build.service;
  // A pass that failed as a whole is tried again at the next tick; the program's own unusable
  // configuration ends it.
  options.outlives = ProgramOutlives;
  // A stop during a pass must not wait for a database that does not answer: the call waiting on
  // it is given up as one out of time is, and the pass ends there.
  options.stop_during_handler = [] { stores::StopWaitingForDatabases(kStopGrace); };

  if (!headless && platform::DisplayAvailable()) {
    platform::WindowLayout window;
    window.caption = std::string(KAVRO_PRODUCT_NAME) + "  " + KAVRO_SITE_ADDRESS;
    window.button_caption = "加密用户刷新";
    return platform::RunWindow(handlers, options, window);
  }
  return platform::RunHeadlessLoop(handlers, options);
}

}  // namespace
}  // namespace rotator

int main(int argc, char** argv) {
  // First, before any other thread exists, so that no signal is lost or ends the program before
  // a loop takes it.
  platform::BlockProgramSignals();
  platform::NameDatabaseConnections(KAVRO_BUILD_NAME);
  return rotator::RunProgram(rotator::BuildNamed(KAVRO_BUILD_NAME), argc, argv);
}
