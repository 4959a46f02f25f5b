// The page host's HTTP server over libmicrohttpd: its epoll thread owns the connections; a
// complete page request is suspended, run on the worker pool, and resumed with its reply.
#include <microhttpd.h>
#include <netdb.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "base/text.h"
#include "pagehost/connection_table.h"
#include "pagehost/failure_text.h"
#include "pagehost/http_request.h"
#include "pagehost/http_server.h"
#include "pagehost/page_run.h"
#include "pagehost/request_log.h"
#include "pagehost/worker_pool.h"
#include "platform/loop/log.h"
#include "platform/loop/service.h"
#include "platform/loop/stop_signal.h"

namespace pagehost {
namespace {

using Clock = std::chrono::steady_clock;

struct Page {
  const char* path;
  const char* operation;
};

// The site's pages. Paths match without regard to case: the site's links and its visitors'
// bookmarks spell them in any case, and each spelling must reach the same page.
constexpr Page kPages[] = {
    {"/realplay.asp", "realplay"},
    {"/download", "download"},
    {"/mediaplay.asp", "mediaplay"},
};

// Room in a connection's memory beside its head: the reply's head and the library's own records.
constexpr size_t kConnectionSlack = size_t{32} * 1024;

std::string NumericAddress(const sockaddr* address, socklen_t length, int* port) {
  char host[NI_MAXHOST];
  char service[NI_MAXSERV];
  if (address == nullptr || getnameinfo(address, length, host, sizeof host, service, sizeof service,
                                        NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return {};
  }
  if (port != nullptr) *port = std::atoi(service);
  const std::string canonical = CanonicalAddress(host);
  return canonical.empty() ? host : canonical;
}

socklen_t AddressLength(const sockaddr* address) {
  return address != nullptr && address->sa_family == AF_INET6 ? sizeof(sockaddr_in6)
                                                              : sizeof(sockaddr_in);
}

std::string ShownAddress(const std::string& host) {
  return host.find(':') == std::string::npos ? host : "[" + host + "]";
}

// One request, from its request line to its end.
struct Exchange {
  Clock::time_point start = Clock::now();
  std::string id = NewRequestId();
  RawRequest raw;
  std::string operation;
  bool head_seen = false;
  bool dispatched = false;
  bool reply_ready = false;
  HttpReply reply;
  std::string client;
};

class Host {
 public:
  Host(const HostConfig& config, const PageRunner& run)
      : config_(config),
        run_(run),
        table_(config.limits.max_connections_per_address, config.trusted_proxies,
               std::chrono::seconds(config.limits.head_timeout)),
        workers_(config.threads) {}

  int Serve();

 private:
  // libmicrohttpd's callbacks, all on its one thread.
  static MHD_Result Accept(void* cls, const sockaddr* address, socklen_t length);
  static void Notify(void* cls, MHD_Connection* connection, void** socket_context,
                     MHD_ConnectionNotificationCode code);
  static void* RequestLine(void* cls, const char* uri, MHD_Connection* connection);
  static MHD_Result Access(void* cls, MHD_Connection* connection, const char* url,
                           const char* method, const char* version, const char* upload_data,
                           size_t* upload_data_size, void** request_context);
  static void Completed(void* cls, MHD_Connection* connection, void** request_context,
                        MHD_RequestTerminationCode code);
  static void Log(void* cls, const char* format, va_list args);

  MHD_Result Head(MHD_Connection* connection, Exchange& exchange, const char* method,
                  const char* version);
  MHD_Result Reply(MHD_Connection* connection, Exchange& exchange, const HttpReply& reply);
  void RunOnWorker(MHD_Connection* connection, Exchange* exchange);
  int ListenSocket(int* port);
  void WaitForStop();

  const HostConfig& config_;
  const PageRunner& run_;
  const std::vector<std::string> secrets_ = ApplicationSecrets(config_.application);
  ConnectionTable table_;
  WorkerPool workers_;
  // Pages handed to a worker whose request has not ended yet: at a stop, the replies of the pages
  // that finish go out before the connections close.
  std::atomic<int> replies_owed_{0};
};

int SocketOf(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  return info == nullptr ? -1 : info->connect_fd;
}

MHD_Result Host::Accept(void* cls, const sockaddr* address, socklen_t length) {
  auto* host = static_cast<Host*>(cls);
  return host->table_.MayAccept(NumericAddress(address, length, nullptr)) ? MHD_YES : MHD_NO;
}

void Host::Notify(void* cls, MHD_Connection* connection, void** /*socket_context*/,
                  MHD_ConnectionNotificationCode code) {
  auto* host = static_cast<Host*>(cls);
  const int socket = SocketOf(connection);
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    const sockaddr* address = info == nullptr ? nullptr : info->client_addr;
    host->table_.Opened(socket, NumericAddress(address, AddressLength(address), nullptr),
                        Clock::now());
  } else {
    host->table_.Closed(socket);
  }
}

void* Host::RequestLine(void* /*cls*/, const char* uri, MHD_Connection* connection) {
  auto* exchange = new Exchange;
  exchange->raw.target = uri != nullptr ? uri : "";
  // The peer, until the head says more (a request refused before it still has a client).
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  const sockaddr* peer = info == nullptr ? nullptr : info->client_addr;
  exchange->client = NumericAddress(peer, AddressLength(peer), nullptr);
  return exchange;
}

MHD_Result Host::Access(void* cls, MHD_Connection* connection, const char* /*url*/,
                        const char* method, const char* version, const char* upload_data,
                        size_t* upload_data_size, void** request_context) {
  auto* host = static_cast<Host*>(cls);
  auto* exchange = static_cast<Exchange*>(*request_context);
  if (exchange == nullptr) return MHD_NO;
  if (!exchange->head_seen) return host->Head(connection, *exchange, method, version);
  if (*upload_data_size != 0) {
    // A body without a length given up front, grown past the limit: nothing to answer it with
    // but the end of the connection.
    if (exchange->raw.body.size() + *upload_data_size >
        static_cast<size_t>(host->config_.limits.max_body_bytes)) {
      return MHD_NO;
    }
    exchange->raw.body.append(upload_data, *upload_data_size);
    *upload_data_size = 0;
    return MHD_YES;
  }
  if (exchange->reply_ready) return host->Reply(connection, *exchange, exchange->reply);
  if (!exchange->dispatched) {
    exchange->dispatched = true;
    MHD_suspend_connection(connection);
    host->RunOnWorker(connection, exchange);
  }
  return MHD_YES;
}

MHD_Result Host::Head(MHD_Connection* connection, Exchange& exchange, const char* method,
                      const char* version) {
  exchange.head_seen = true;
  table_.HeadDone(SocketOf(connection));
  RawRequest& raw = exchange.raw;
  raw.method = method != nullptr ? method : "";
  raw.version = version != nullptr ? version : "";
  MHD_get_connection_values_n(
      connection, MHD_HEADER_KIND,
      [](void* cls, MHD_ValueKind, const char* key, size_t key_size, const char* value,
         size_t value_size) {
        static_cast<HeaderLines*>(cls)->emplace_back(
            std::string(key, key_size), value != nullptr ? std::string(value, value_size) : "");
        return MHD_YES;
      },
      &raw.headers);
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  const sockaddr* peer = info == nullptr ? nullptr : info->client_addr;
  raw.peer_address = NumericAddress(peer, AddressLength(peer), &raw.peer_port);
  exchange.client = ClientAddress(raw.peer_address, raw.headers, config_.trusted_proxies);

  const HostLimits& limits = config_.limits;
  if (raw.method != MHD_HTTP_METHOD_GET && raw.method != MHD_HTTP_METHOD_POST) {
    HttpReply reply = HostReply(405, "method not allowed");
    reply.headers.emplace_back("Allow", "GET, POST");
    return Reply(connection, exchange, reply);
  }
  const MHD_ConnectionInfo* head_size =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
  if (static_cast<int>(raw.headers.size()) > limits.max_headers ||
      (head_size != nullptr &&
       head_size->header_size > static_cast<size_t>(limits.max_head_bytes))) {
    return Reply(connection, exchange, HostReply(431, "request header fields too large"));
  }
  exchange.operation = OperationOfPath(TargetPath(raw.target));
  if (exchange.operation.empty()) return Reply(connection, exchange, HostReply(404, "not found"));
  const char* length =
      MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
  if (length != nullptr &&
      std::strtoull(length, nullptr, 10) > static_cast<unsigned long long>(limits.max_body_bytes)) {
    return Reply(connection, exchange, HostReply(413, "content too large"));
  }
  const MHD_ConnectionInfo* local =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  if (local != nullptr) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (getsockname(local->connect_fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
      raw.local_address =
          NumericAddress(reinterpret_cast<sockaddr*>(&address), size, &raw.local_port);
    }
  }
  return MHD_YES;
}

void Host::RunOnWorker(MHD_Connection* connection, Exchange* exchange) {
  ++replies_owed_;
  // A suspended connection must be resumed whatever the page did: AnswerPage never throws.
  workers_.Post([this, connection, exchange] {
    exchange->reply =
        AnswerPage(run_, exchange->operation, exchange->raw, config_, secrets_, exchange->id);
    exchange->reply_ready = true;
    MHD_resume_connection(connection);
  });
}

MHD_Result Host::Reply(MHD_Connection* connection, Exchange& /*exchange*/, const HttpReply& reply) {
  MHD_Response* response = MHD_create_response_from_buffer(
      reply.body.size(), const_cast<char*>(reply.body.data()), MHD_RESPMEM_MUST_COPY);
  if (response == nullptr) return MHD_NO;
  if (!reply.content_type.empty()) {
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.content_type.c_str());
  }
  for (const std::string& cookie : reply.set_cookies) {
    MHD_add_response_header(response, MHD_HTTP_HEADER_SET_COOKIE, cookie.c_str());
  }
  for (const auto& [name, value] : reply.headers) {
    MHD_add_response_header(response, name.c_str(), value.c_str());
  }
  const MHD_Result queued =
      MHD_queue_response(connection, static_cast<unsigned>(reply.status), response);
  MHD_destroy_response(response);
  return queued;
}

void Host::Completed(void* cls, MHD_Connection* connection, void** request_context,
                     MHD_RequestTerminationCode /*code*/) {
  auto* host = static_cast<Host*>(cls);
  auto* exchange = static_cast<Exchange*>(*request_context);
  *request_context = nullptr;
  if (exchange == nullptr) return;
  if (exchange->dispatched) --host->replies_owed_;
  host->table_.RequestDone(SocketOf(connection), Clock::now());
  if (host->config_.access_log) {
    const MHD_ConnectionInfo* status =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_HTTP_STATUS);
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - exchange->start);
    platform::LogLine(
        platform::Priority::kInfo,
        AccessLine(
            exchange->id, exchange->raw.method.empty() ? "-" : exchange->raw.method,
            exchange->raw.target, status != nullptr ? static_cast<int>(status->http_status) : 0,
            static_cast<long>(elapsed.count()), exchange->client.empty() ? "-" : exchange->client));
  }
  delete exchange;
}

void Host::Log(void* /*cls*/, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  // What one client did wrong is its request's access line already; a line of its own for each
  // would let any client fill the log.
  for (const char* per_request : {"Error processing request", "Connection timed out",
                                  "Failed to receive", "Failed to send"}) {
    if (std::strncmp(text, per_request, std::strlen(per_request)) == 0) return;
  }
  std::string line = std::string("pagehost: http: ") + text;
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  platform::LogLine(platform::Priority::kWarning, line);
}

// Our own socket, so that a port in use fails here, with its reason, and the backlog is the
// system's largest.
int Host::ListenSocket(int* port) {
  const std::string shown =
      ShownAddress(config_.listen.host) + ":" + std::to_string(config_.listen.port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(config_.listen.port);
  const int rc = getaddrinfo(config_.listen.host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0) {
    throw base::Error(base::kInvalidSetting, "cannot listen on " + shown + ": " + gai_strerror(rc));
  }
  const int fd = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    freeaddrinfo(found);
    throw base::SystemError("cannot listen on " + shown, errno);
  }
  // SO_REUSEADDR lets a restarted host take its port while old connections linger; unlike
  // SO_REUSEPORT it never lets a second host listen beside a running one.
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (bind(fd, found->ai_addr, found->ai_addrlen) != 0 || listen(fd, SOMAXCONN) != 0) {
    const int error = errno;
    freeaddrinfo(found);
    close(fd);
    throw base::SystemError("cannot listen on " + shown, error);
  }
  freeaddrinfo(found);
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
  NumericAddress(reinterpret_cast<sockaddr*>(&bound), length, port);
  return fd;
}

// SIGTERM / SIGINT are blocked in every thread; this one takes them, and meanwhile closes the
// connections whose head is overdue.
void Host::WaitForStop() {
  platform::WaitForStopSignal(std::chrono::milliseconds(250), [this] {
    table_.CloseOverdue(Clock::now(), [](int socket) { shutdown(socket, SHUT_RDWR); });
  });
}

int Host::Serve() {
  const HostLimits& limits = config_.limits;
  // Every connection is a descriptor: let the process hold as many as it may be asked to.
  rlimit files{};
  const auto wanted = static_cast<rlim_t>(limits.max_connections) + 64;
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < wanted) {
    files.rlim_cur = std::min(wanted, files.rlim_max);
    setrlimit(RLIMIT_NOFILE, &files);
  }
  int port = 0;
  const int listen_fd = ListenSocket(&port);
  MHD_Daemon* daemon = MHD_start_daemon(
      MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_TURBO | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG,
      0, &Accept, this, &Access, this, MHD_OPTION_EXTERNAL_LOGGER, &Log, this,
      MHD_OPTION_LISTEN_SOCKET, listen_fd, MHD_OPTION_CONNECTION_LIMIT,
      static_cast<unsigned>(limits.max_connections), MHD_OPTION_CONNECTION_TIMEOUT,
      static_cast<unsigned>(limits.idle_timeout), MHD_OPTION_CONNECTION_MEMORY_LIMIT,
      static_cast<size_t>(limits.max_head_bytes) + kConnectionSlack,
      MHD_OPTION_CONNECTION_MEMORY_INCREMENT, static_cast<size_t>(4096),
      MHD_OPTION_NOTIFY_CONNECTION, &Notify, this, MHD_OPTION_URI_LOG_CALLBACK, &RequestLine, this,
      MHD_OPTION_NOTIFY_COMPLETED, &Completed, this, MHD_OPTION_END);
  if (daemon == nullptr) {
    close(listen_fd);
    throw base::Error(base::kInvalidSetting, "cannot start the HTTP server");
  }
  // Once the daemon runs it must be stopped whatever happens here: its thread calls into this host.
  std::exception_ptr failure;
  try {
    platform::LogLine(
        platform::Priority::kInfo,
        "pagehost: listening on " + ShownAddress(config_.listen.host) + ":" + std::to_string(port));
    platform::NotifyReady();
    WaitForStop();
  } catch (...) {
    failure = std::current_exception();
  }
  // No new connections; the pages under way end and their replies go out, for a client that
  // takes them within a few seconds.
  MHD_quiesce_daemon(daemon);
  workers_.Drain();
  const Clock::time_point give_up = Clock::now() + std::chrono::seconds(5);
  while (replies_owed_ > 0 && Clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  MHD_stop_daemon(daemon);
  close(listen_fd);
  if (failure) std::rethrow_exception(failure);
  return 0;
}

}  // namespace

std::string OperationOfPath(const std::string& path) {
  for (const Page& page : kPages) {
    if (base::EqualNoCase(path, page.path)) return page.operation;
  }
  return {};
}

int ServePages(const HostConfig& config, const PageRunner& run) {
  Host host(config, run);
  return host.Serve();
}

}  // namespace pagehost
