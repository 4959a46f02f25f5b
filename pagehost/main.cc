// pagehost: plays the page host for the site's pages. It finds the class zelt.mox through the
// registry file, loads its library and answers /realplay.asp, /download and /mediaplay.asp over
// HTTP, one object per request. --regserver / --unregserver run the library's registration.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "pagehost/config.h"
#include "pagehost/guid_text.h"
#include "pagehost/http_server.h"
#include "pagehost/page_run.h"
#include "pagehost/registry.h"
#include "pagehost/server_library.h"
#include "base/error.h"

namespace {

constexpr char kUsage[] =
    "usage: pagehost --config FILE [--listen ADDR:PORT]\n"
    "       pagehost --regserver LIBRARY | --unregserver LIBRARY\n"
    "\n"
    "Answers /realplay.asp, /download and /mediaplay.asp with the class zelt.mox, found through\n"
    "the registry file ($KAVRO_REGISTRY, default /etc/kavro/registry.ini).\n"
    "FILE: [application] NAME=VALUE (movie_conn=...), [pagehost] listen, threads, codepage.\n"
    "--regserver / --unregserver load LIBRARY and write / remove its registry entries.\n";

constexpr char kProgId[] = "zelt.mox";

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
  return com::SUCCEEDED(hr) ? 0 : 1;
}

int Serve(const Arguments& args) {
  pagehost::HostConfig config = pagehost::ReadHostConfig(args.config);
  if (!args.listen.empty()) config.listen = pagehost::ParseListenAddress(args.listen);

  const std::string registry = pagehost::RegistryFile();
  const pagehost::ClassLocation location = pagehost::FindInprocServer(kProgId, registry);
  const auto clsid = pagehost::ParseGuid(location.clsid);
  if (!clsid) {
    throw base::Error(pagehost::kCannotCreateObject,
                        std::string("malformed class id for ") + kProgId + " in " + registry);
  }
  const pagehost::ServerLibrary library = pagehost::LoadServerLibrary(location.library);
  const com::Ptr<com::IClassFactory> factory = pagehost::GetClassFactory(library, *clsid);

  return pagehost::ServePages(
      config, [&](const std::string& operation, const pagehost::PageRequest& request) {
        return pagehost::RunPage(factory.get(), operation, request, config);
      });
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread exists: the server's signal thread takes SIGTERM / SIGINT.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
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
  } catch (const base::Error& e) {
    std::fprintf(stderr, "pagehost: error %ld: %s\n", e.number(), e.description().c_str());
    return 1;
  }
}
