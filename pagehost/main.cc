// pagehost: plays the page host for the site's pages. It finds the class zelt.mox through the
// registry file, loads its library and answers /realplay.asp, /download and /mediaplay.asp over
// HTTP, one object per request. --regserver / --unregserver run the library's registration.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/error.h"
#include "pagehost/config.h"
#include "pagehost/http_server.h"
#include "pagehost/page_run.h"
#include "pagehost/server_library.h"
#include "platform/com/registry_file.h"
#include "platform/files/profile.h"
#include "platform/loop/log.h"
#include "platform/loop/stop_signal.h"

namespace {

constexpr char kUsage[] =
    "usage: pagehost --config FILE [--listen ADDR:PORT]\n"
    "       pagehost --regserver LIBRARY | --unregserver LIBRARY\n"
    "       pagehost --version | --help\n"
    "\n"
    "Answers GET and POST of /realplay.asp, /download and /mediaplay.asp with the class zelt.mox,\n"
    "found through the registry file ($KAVRO_REGISTRY, default /etc/kavro/registry.ini).\n"
    "--regserver / --unregserver load LIBRARY and write / remove its registry entries.\n"
    "\n"
    "FILE, an INI file (it holds the database password: keep it readable by the host alone):\n"
    "  [application]  NAME=VALUE, the application variables of the pages (movie_conn=...)\n"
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
    "\n"
    "Standard error: \"pagehost: listening on ADDR:PORT\", access lines, one line per failed\n"
    "page; SIGTERM / SIGINT end the host once the pages under way have ended.\n";

constexpr char kProgId[] = "zelt.mox";
constexpr unsigned long kLongestRegistryValue = 4096;  // a library's path may be long

struct Arguments {
  std::string config;
  std::string listen;
  std::string regserver;
  std::string unregserver;
};

bool ParseArguments(int argc, char** argv, Arguments* args) {
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    std::string* target = nullptr;
    if (flag == "--config") target = &args->config;
    if (flag == "--listen") target = &args->listen;
    if (flag == "--regserver") target = &args->regserver;
    if (flag == "--unregserver") target = &args->unregserver;
    if (target == nullptr || i + 1 >= argc) return false;
    *target = argv[++i];
  }
  const int modes = !args->config.empty() + !args->regserver.empty() + !args->unregserver.empty();
  return modes == 1 && (args->listen.empty() || !args->config.empty());
}

// The library prints its own reason on failure; the status says the rest.
int Registration(const std::string& path, bool install) {
  const pagehost::ServerLibrary library = pagehost::LoadServerLibrary(path);
  const com::HRESULT hr = install ? library.register_server() : library.unregister_server();
  return SUCCEEDED(hr) ? 0 : 1;
}

int Serve(const Arguments& args) {
  pagehost::HostConfig config = pagehost::ReadHostConfig(args.config);
  if (!args.listen.empty()) config.listen = pagehost::ParseListenAddress(args.listen);

  const std::string registry = com::RegistryFile();
  const com::InprocServer server = com::FindInprocServer(
      kProgId,
      [&](const std::string& key) {
        return platform::GetProfileText(key, com::kDefaultValueName, "", registry,
                                        kLongestRegistryValue);
      },
      registry);
  const pagehost::ServerLibrary library = pagehost::LoadServerLibrary(server.library);
  const com::Ptr<com::IClassFactory> factory = pagehost::GetClassFactory(library, server.clsid);

  return pagehost::ServePages(
      config, [&](const std::string& operation, const pagehost::PageRequest& request) {
        return pagehost::RunPage(factory.get(), operation, request, config);
      });
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread exists: the server's own thread takes SIGTERM / SIGINT. A client that
  // goes away while its reply is written must not end the host.
  platform::BlockStopSignals();
  signal(SIGPIPE, SIG_IGN);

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
    return Serve(args);
  } catch (const std::exception& failure) {
    // Our own errors, and what the system refused: a thread, memory, a descriptor.
    platform::LogLine(platform::Priority::kError, base::ErrorLine("pagehost", failure));
    return 1;
  }
}
