#include "pagehost/http_server.h"

#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <thread>

#include "base/text.h"
#include "pagehost/head_recording_server.h"
#include "pagehost/http_request.h"
#include "base/error.h"

namespace pagehost {
namespace {

struct Page {
  const char* path;
  const char* operation;
};

// The site's pages; the host matches paths without regard to case, as the classic one does.
constexpr Page kPages[] = {
    {"/realplay.asp", "realplay"},
    {"/download", "download"},
    {"/mediaplay.asp", "mediaplay"},
};

void Send(const HttpReply& reply, httplib::Response& response) {
  response.status = reply.status;
  for (const std::string& cookie : reply.set_cookies) response.set_header("Set-Cookie", cookie);
  response.set_content(reply.body, reply.content_type);
}

void Handle(const httplib::Request& request, httplib::Response& response, const HostConfig& config,
            const PageRunner& run) {
  const std::string operation = OperationOfPath(request.path);
  if (operation.empty()) {
    response.status = 404;
    response.set_content("not found", "text/plain");
    return;
  }
  try {
    const std::vector<std::string> cookies = RawHeaderValues(CurrentRequestHead(), "Cookie");
    Send(run(operation, ReadPageRequest(request, cookies, config.codepage)), response);
  } catch (const base::Error& e) {  // text of the request not valid in the code page
    Send(FailureReply(e.number(), e.description(), {}, config.codepage), response);
  }
}

std::string ShownAddress(const std::string& host) {
  return host.find(':') == std::string::npos ? host : "[" + host + "]";
}

}  // namespace

std::string OperationOfPath(const std::string& path) {
  for (const Page& page : kPages) {
    if (base::EqualNoCase(path, page.path)) return page.operation;
  }
  return {};
}

int ServePages(const HostConfig& config, const PageRunner& run) {
  HeadRecordingServer server;
  const auto threads = static_cast<size_t>(config.threads);
  server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  // Browsers keep their connection for many page requests; 5 (the library's default) would make
  // them reconnect all the time.
  server.set_keep_alive_max_count(100);
  const auto handler = [&](const httplib::Request& request, httplib::Response& response) {
    Handle(request, response, config, run);
  };
  server.Get(".*", handler);
  server.Post(".*", handler);

  int port = config.listen.port;
  if (port == 0) {
    port = server.bind_to_any_port(config.listen.host);
  } else if (!server.bind_to_port(config.listen.host, port)) {
    port = -1;
  }
  if (port < 0) {
    std::fprintf(stderr, "pagehost: error: cannot listen on %s:%d\n",
                 ShownAddress(config.listen.host).c_str(), config.listen.port);
    return 1;
  }

  // SIGTERM / SIGINT are blocked in every thread; this one takes them and stops the server. It
  // also looks up now and then, so that it ends when serving ends for another reason.
  std::atomic<bool> serving{true};
  std::thread stopper([&server, &serving] {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    const timespec pause{0, 200'000'000};
    while (serving) {
      if (sigtimedwait(&signals, nullptr, &pause) > 0) {
        server.stop();
        return;
      }
    }
  });
  std::fprintf(stderr, "pagehost: listening on %s:%d\n", ShownAddress(config.listen.host).c_str(),
               port);
  std::fflush(stderr);
  server.listen_after_bind();
  serving = false;
  stopper.join();
  return 0;
}

}  // namespace pagehost
