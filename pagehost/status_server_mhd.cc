// The status listener on libmicrohttpd, with its own polling thread.
#include <microhttpd.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "base/error.h"
#include "pagehost/listen_socket.h"
#include "pagehost/status_server.h"
#include "platform/loop/log.h"

namespace pagehost {

namespace {

MHD_Result Answer(MHD_Connection* connection, unsigned status, const std::string& body,
                  const char* type) {
  // The copy is needed because callers pass temporaries, such as *problem + "\n", which are gone
  // before the library sends the reply.
  MHD_Response* response = MHD_create_response_from_buffer(
      body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
  if (response == nullptr) return MHD_NO;
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type);
  MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
  const MHD_Result queued = MHD_queue_response(connection, status, response);
  // Queueing takes the library's own reference; this drops ours, and is due whether or not the
  // queueing worked.
  MHD_destroy_response(response);
  return queued;
}

// libmicrohttpd calls this several times for one request: with the head, with each piece of a
// body, and at the end with a size of 0. `cls` is the pages_ member that the constructor passed
// in.
MHD_Result Serve(void* cls, MHD_Connection* connection, const char* url, const char* method,
                 const char* /*version*/, const char* /*upload_data*/, size_t* upload_data_size,
                 void** request_context) {
  // The first call brings the head only; the answer waits for the end of the request.
  if (*request_context == nullptr) {
    // Only the address matters: a non-null mark that the head was seen. Being static, it needs no
    // freeing and can serve every request.
    static int head_seen;
    *request_context = &head_seen;
    return MHD_YES;
  }
  // Setting the size to 0 tells the library the bytes were consumed. A POST is thus read to its
  // end and then gets its 405.
  if (*upload_data_size != 0) {
    *upload_data_size = 0;  // nothing here takes a body
    return MHD_YES;
  }
  const auto* pages = static_cast<const StatusPages*>(cls);
  constexpr char kText[] = "text/plain; charset=utf-8";
  if (std::strcmp(method, MHD_HTTP_METHOD_GET) != 0) {
    return Answer(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "method not allowed\n", kText);
  }
  // The library passes the url without its query, so "/healthz?x=1" matches as well.
  if (std::strcmp(url, "/healthz") == 0) {
    // Runs on the polling thread, so other status requests wait until the check returns.
    const std::optional<std::string> problem = pages->health_problem();
    return problem ? Answer(connection, MHD_HTTP_SERVICE_UNAVAILABLE, *problem + "\n", kText)
                   : Answer(connection, MHD_HTTP_OK, "ok\n", kText);
  }
  if (std::strcmp(url, "/metrics") == 0) {
    return Answer(connection, MHD_HTTP_OK, pages->metrics(), "text/plain; version=0.0.4");
  }
  return Answer(connection, MHD_HTTP_NOT_FOUND, "not found\n", kText);
}

}  // namespace

// pages_ is filled before the daemon starts, since a request may arrive while the constructor is
// still running. The daemon keeps the member's address, so the object must stay where it is.
StatusServer::StatusServer(const ListenAddress& address, StatusPages pages)
    : pages_(std::move(pages)) {
  int port = 0;
  listen_fd_ = ListenSocket(address, &port);
  // The port argument of 0 has no effect because a listening socket is supplied. At most 16
  // connections are held, and one idle for 10 seconds is dropped.
  daemon_ = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD, 0, nullptr, nullptr, &Serve, &pages_,
                             MHD_OPTION_LISTEN_SOCKET, listen_fd_, MHD_OPTION_CONNECTION_LIMIT, 16U,
                             MHD_OPTION_CONNECTION_TIMEOUT, 10U, MHD_OPTION_END);
  if (daemon_ == nullptr) {
    // A constructor that throws gets no destructor call, so the socket has to be closed here.
    close(listen_fd_);
    throw base::Error(base::kInvalidSetting, "cannot start the status listener");
  }
  platform::LogLine(
      platform::Priority::kInfo,
      "pagehost: status listening on " + ShownAddress(address.host) + ":" + std::to_string(port));
}

StatusServer::~StatusServer() {
  // Stopping waits for the polling thread to finish, so Serve can no longer be using pages_ when
  // the members are destroyed.
  MHD_stop_daemon(daemon_);
  close(listen_fd_);
}

}  // namespace pagehost
