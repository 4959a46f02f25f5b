// pagehost: plays the page host for the site's pages. It finds the class zelt.mox through the
// registry file, loads its library and answers /realplay.asp, /download and /mediaplay.asp over
// HTTP, one object per request. --regserver / --unregserver run the library's registration.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/error.h"
#include "pagehost/config.h"
#include "pagehost/host_check.h"
#include "pagehost/http_server.h"
#include "pagehost/page_run.h"
#include "pagehost/server_library.h"
#include "platform/connection_name.h"
#include "platform/loop/log.h"
#include "platform/loop/stop_signal.h"

namespace {

constexpr char kUsage[] =
    "usage: pagehost --config FILE [--listen ADDR:PORT]\n"
    "       pagehost --check --config FILE\n"
    "       pagehost --regserver LIBRARY | --unregserver LIBRARY\n"
    "       pagehost --version | --help\n"
    "\n"
    "Answers GET and POST of /realplay.asp, /download and /mediaplay.asp with the class zelt.mox,\n"
    "found through the registry file ($KAVRO_REGISTRY, default /etc/kavro/registry.ini).\n"
    "--regserver / --unregserver load LIBRARY and write / remove its registry entries.\n"
    "--check reads FILE and the registry file, loads the class and makes one object, and logs\n"
    "in with movie_conn; it prints one line per problem, or ok, exits 0 (ok) or 1, and\n"
    "neither listens nor writes anything.\n"
    "\n"
    "FILE, an INI file (it holds the database password: keep it readable by the host alone):\n"
    "  [application]  NAME=VALUE, the application variables of the pages:\n"
    "    movie_conn=                   the central database's ODBC connection string\n"
    "    addr_title_column=            the column of addr holding an address's title id\n"
    "  [pagehost]\n"
    "    listen=127.0.0.1:8080         address and port (--listen overrides; port 0: any)\n"
    "    threads=8                     workers that run pages\n"
    "    codepage=UTF-8                of replies, cookies and request values\n"
    "    max_head_bytes=65536          a longer request head is answered 431\n"
    "    max_headers=100               more header lines are answered 431\n"
    "    max_parameters=100            more values in the query are answered 414\n"
    "    max_body_bytes=65536          a longer body is answered 413\n"
    "    head_timeout=10               seconds for a whole request head\n"
    "    request_timeout=30            seconds for a whole request, head and body\n"
    "    idle_timeout=5                seconds a connection may stay silent\n"
    "    max_connections=4096          connections at once\n"
    "    max_connections_per_address=64  from one address (0: no limit)\n"
    "    trusted_proxies=              front servers whose X-Forwarded-For names the client\n"
    "    access_log=yes                one line per request on standard error (and the HTTP\n"
    "                                  library's warnings, each kind once a minute)\n"
    "    database_timeout=30           seconds a database call of a page may wait (1 to 3600)\n"
    "    status_listen=                address of the status listener, /healthz and /metrics\n"
    "                                  (off when empty; keep it on loopback)\n"
    "\n"
    "Standard error: \"pagehost: listening on ADDR:PORT\", access lines, one line per failed\n"
    "page; SIGTERM / SIGINT end the host once the pages under way have ended. SIGHUP reads\n"
    "FILE again: listen, status_listen, threads, max_connections, idle_timeout, max_head_bytes,\n"
    "max_headers and max_parameters wait for a restart; the rest applies to the next\n"
    "requests; a file that cannot be used keeps the running settings.\n";

struct Arguments {
  bool check = false;
  std::string config;
  std::string listen;
  std::string regserver;
  std::string unregserver;
};

bool ParseArguments(int argc, char** argv, Arguments* args) {
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--check") {
      args->check = true;
      continue;
    }
    std::string* target = nullptr;
    if (flag == "--config") target = &args->config;
    if (flag == "--listen") target = &args->listen;
    if (flag == "--regserver") target = &args->regserver;
    if (flag == "--unregserver") target = &args->unregserver;
    if (target == nullptr || i + 1 >= argc) return false;
    *target = argv[++i];
  }
  const int modes = !args->config.empty() + !args->regserver.empty() + !args->unregserver.empty();
  return modes == 1 && (args->listen.empty() || !args->config.empty()) &&
         (!args->check || (!args->config.empty() && args->listen.empty()));
}

// The library prints its own reason on failure; the status says the rest.
int Registration(const std::string& path, bool install) {
  const pagehost::ServerLibrary library = pagehost::LoadServerLibrary(path);
  const com::HRESULT hr = install ? library.register_server() : library.unregister_server();
  return SUCCEEDED(hr) ? 0 : 1;
}

// --check: every problem on a line of its own, or one line "ok"; the status says which.
int Check(const std::string& config) {
  const std::vector<base::Error> problems = pagehost::CheckHost(config);
  for (const base::Error& problem : problems) {
    platform::LogLine(platform::Priority::kError, base::ErrorLine("pagehost", problem));
  }
  if (!problems.empty()) return 1;
  platform::LogLine(platform::Priority::kInfo, "pagehost: ok");
  return 0;
}

int Serve(const Arguments& args) {
  pagehost::HostConfig config = pagehost::ReadHostConfig(args.config);
  if (!args.listen.empty()) config.listen = pagehost::ParseListenAddress(args.listen);
  const com::Ptr<com::IClassFactory> factory = pagehost::PageClassFactory();

  // The address of --listen stays what it was over a reload, as the file's does.
  const pagehost::SettingsReader read_again = [&] {
    pagehost::HostConfig read = pagehost::ReadHostConfig(args.config);
    if (!args.listen.empty()) read.listen = config.listen;
    return read;
  };
  return pagehost::ServePages(
      config,
      [&](const std::string& operation, const pagehost::PageRequest& request,
          const pagehost::HostConfig& serving) {
        return pagehost::RunPage(factory.get(), operation, request, serving);
      },
      read_again);
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread exists: the server's own thread takes SIGTERM / SIGINT. A client that
  // goes away while its reply is written must not end the host.
  platform::BlockStopSignals();
  signal(SIGPIPE, SIG_IGN);
  platform::NameDatabaseConnections("pagehost");

  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("pagehost %s\n", KAVRO_VERSION);
    return 0;
  }
  Arguments args;
  if (!ParseArguments(argc, argv, &args)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    if (!args.regserver.empty()) return Registration(args.regserver, true);
    if (!args.unregserver.empty()) return Registration(args.unregserver, false);
    if (args.check) return Check(args.config);
    return Serve(args);
  } catch (const std::exception& failure) {
    // Our own errors, and what the system refused: a thread, memory, a descriptor.
    platform::LogLine(platform::Priority::kError, base::ErrorLine("pagehost", failure));
    return 1;
  }
}
