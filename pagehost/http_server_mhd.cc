// The page host's HTTP server over libmicrohttpd: its epoll thread owns the connections; a
// complete page request is suspended, run on the worker pool, and resumed with its reply. Each
// request's record lives from its request line to its completion, or to its connection's end
// where the library drops a request without completing it; either way it is freed and its access
// line written.
#include <linux/tcp.h>  // the tcp_info of the running kernel, with its byte counts
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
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
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/text.h"
#include "pagehost/connection_table.h"
#include "pagehost/failure_text.h"
#include "pagehost/framing.h"
#include "pagehost/host_check.h"
#include "pagehost/http_request.h"
#include "pagehost/http_server.h"
#include "pagehost/listen_socket.h"
#include "pagehost/live_config.h"
#include "pagehost/metrics.h"
#include "pagehost/page_run.h"
#include "pagehost/request_log.h"
#include "pagehost/status_server.h"
#include "pagehost/warning_tally.h"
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
// What the library keeps for each header line and each value of the query: a list entry of six
// words and a kind, aligned.
constexpr size_t kValueRecordBytes = 64;

// How long /healthz waits for the central database.
constexpr std::chrono::seconds kHealthTimeout{1};

// How often a kind of the library's warnings is written at most.
constexpr std::chrono::seconds kWarningPeriod{60};

// Every reply: none may be kept by a cache between the host and the visitor, where the next
// visitor would be handed a member's address with its credentials.
constexpr std::pair<const char*, const char*> kEveryReply[] = {
    {MHD_HTTP_HEADER_CACHE_CONTROL, "no-store"},
    {MHD_HTTP_HEADER_PRAGMA, "no-cache"},
};

socklen_t AddressLength(const sockaddr* address) {
  // Null gets the IPv4 size, which is harmless because NumericAddress rejects a null address
  // before using the length.
  return address != nullptr && address->sa_family == AF_INET6 ? sizeof(sockaddr_in6)
                                                              : sizeof(sockaddr_in);
}

// One request, from its request line to its end.
struct Exchange {
  Clock::time_point start = Clock::now();
  std::string id = NewRequestId();
  RawRequest raw;
  // Where the library keeps the target: inside its request line, which it splits in place.
  const char* line_target = nullptr;
  std::string operation;
  bool head_seen = false;
  bool dispatched = false;
  bool reply_ready = false;
  bool too_many_values = false;  // in the query: the library was kept from reading it
  HttpReply reply;
  std::string client;
};

// What the host keeps of one connection: the request under way, from its request line until the
// library completes it. The library calls its completion only for a request that reached the
// page host's handler; one it gives up on before (a head it has no memory left for) ends with
// the connection, or with the next request line.
struct ConnectionRecord {
  Exchange* open = nullptr;
  bool any_request = false;  // one reached the host, by its request line or its completion
};

// The number of values in a request target's query: each "&" begins one.
size_t QueryValueCount(std::string_view target) {
  const size_t question = target.find('?');
  if (question == std::string_view::npos) return 0;
  size_t count = 1;
  for (char c : target.substr(question + 1)) count += c == '&' ? 1 : 0;
  return count;
}

// How a request that got no reply ended, as the library tells it.
const char* EndOf(MHD_RequestTerminationCode code) {
  switch (code) {
    case MHD_REQUEST_TERMINATED_COMPLETED_OK:
      return "";
    case MHD_REQUEST_TERMINATED_WITH_ERROR:
      return "error";
    case MHD_REQUEST_TERMINATED_TIMEOUT_REACHED:
      return "idle";
    case MHD_REQUEST_TERMINATED_DAEMON_SHUTDOWN:
      return "shutdown";
    case MHD_REQUEST_TERMINATED_READ_ERROR:
    case MHD_REQUEST_TERMINATED_CLIENT_ABORT:
      return "client gone";
  }
  return "error";
}

class Host {
 public:
  Host(const HostConfig& config, const PageRunner& run, const SettingsReader& read_again)
      : config_(config),
        live_(config),
        run_(run),
        read_again_(read_again),
        table_(config.limits.max_connections_per_address, config.trusted_proxies,
               std::chrono::seconds(config.limits.head_timeout),
               std::chrono::seconds(config.limits.request_timeout)),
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
  // Writes the access line of `exchange` and frees it.
  void Finish(Exchange* exchange, int status, const std::string& end);
  void WaitForStop();
  // SIGHUP: the settings file read again; a file that cannot be used leaves the settings as
  // they are.
  void Reload();

  // The settings the host started with: the address it listens on and the library's limits.
  const HostConfig& config_;
  // The settings the requests are served with, replaced by a reload.
  LiveConfig live_;
  const PageRunner& run_;
  const SettingsReader& read_again_;
  Metrics metrics_;
  ConnectionTable table_;
  WarningTally warnings_{kWarningPeriod};
  // The status of the last error reply the library made on its own, for the line of a connection
  // that closes without any request reaching the host.
  std::atomic<int> library_status_{0};
  WorkerPool workers_;
  // Pages handed to a worker whose request has not ended yet: at a stop, the replies of the pages
  // that finish go out before the connections close.
  std::atomic<int> replies_owed_{0};
};

int SocketOf(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  // The descriptor is the key of a connection in the table; -1 stands for none.
  return info == nullptr ? -1 : info->connect_fd;
}

ConnectionRecord* RecordOf(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return info == nullptr ? nullptr : static_cast<ConnectionRecord*>(info->socket_context);
}

// Whether the client sent anything on `socket`.
bool ReceivedAnything(int socket) {
  tcp_info info{};
  socklen_t size = sizeof info;
  return getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 &&
         info.tcpi_bytes_received > 0;
}

// The status of the reply the library queued on `connection`, 0 when none.
int QueuedStatus(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_HTTP_STATUS);
  return info == nullptr ? 0 : static_cast<int>(info->http_status);
}

std::string PeerOf(MHD_Connection* connection, int* port) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  const sockaddr* peer = info == nullptr ? nullptr : info->client_addr;
  return NumericAddress(peer, AddressLength(peer), port);
}

MHD_Result Host::Accept(void* cls, const sockaddr* address, socklen_t length) {
  auto* host = static_cast<Host*>(cls);
  // MHD_NO makes the library drop the connection before any request is read from it.
  return host->table_.MayAccept(NumericAddress(address, length, nullptr)) ? MHD_YES : MHD_NO;
}

void Host::Notify(void* cls, MHD_Connection* connection, void** socket_context,
                  MHD_ConnectionNotificationCode code) {
  auto* host = static_cast<Host*>(cls);
  const int socket = SocketOf(connection);
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    *socket_context = new ConnectionRecord;
    host->table_.Opened(socket, PeerOf(connection, nullptr), Clock::now());
    return;
  }
  auto* record = static_cast<ConnectionRecord*>(*socket_context);
  *socket_context = nullptr;
  if (record != nullptr && record->open != nullptr) {
    host->Finish(std::exchange(record->open, nullptr), QueuedStatus(connection),
                 host->table_.WasCut(socket) ? "deadline" : "dropped");
  } else if (record != nullptr && !record->any_request && ReceivedAnything(socket)) {
    // The library refused what came before a request line reached the host (a line too long for
    // the connection's memory, a version it does not speak) and closed the connection: its
    // status is the one it last reported.
    auto* refused = new Exchange;
    refused->client = PeerOf(connection, nullptr);
    const int status = host->library_status_.exchange(0);
    host->Finish(refused, status, status != 0 ? "by the HTTP library" : "dropped");
  }
  delete record;
  host->table_.Closed(socket);
}

void* Host::RequestLine(void* cls, const char* uri, MHD_Connection* connection) {
  auto* host = static_cast<Host*>(cls);
  auto* exchange = new Exchange;
  exchange->raw.target = uri != nullptr ? uri : "";
  exchange->line_target = uri;
  // The peer, until the head says more (a request refused before it still has a client).
  exchange->client = PeerOf(connection, nullptr);
  if (ConnectionRecord* record = RecordOf(connection)) {
    // A request the library dropped without completing it, on a connection it kept.
    if (record->open != nullptr) host->Finish(record->open, 0, "dropped");
    record->open = exchange;
    record->any_request = true;
  }
  // The library makes a record of every value of the query in the connection's memory as soon as
  // this returns, from the request line in its own buffer, which `uri` points into; a query of
  // more values than that memory holds records for leaves the library without the memory to
  // answer with, and in a state it does not recover from. So the library's copy of such a query
  // ends right after its "?" (the host has its own copy), and the host answers 414.
  if (QueryValueCount(exchange->raw.target) >
      static_cast<size_t>(host->live_.Current()->config.limits.max_parameters)) {
    exchange->too_many_values = true;
    if (const char* query = std::strchr(uri, '?')) const_cast<char*>(query)[1] = '\0';
  }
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
        static_cast<size_t>(host->live_.Current()->config.limits.max_body_bytes)) {
      return MHD_NO;
    }
    exchange->raw.body.append(upload_data, *upload_data_size);
    *upload_data_size = 0;
    return MHD_YES;
  }
  if (exchange->reply_ready) return host->Reply(connection, *exchange, exchange->reply);
  if (!exchange->dispatched) {
    exchange->dispatched = true;
    host->table_.BodyDone(SocketOf(connection));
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
  // The library splits the request line in place, ending each part with a NUL: in a line of one
  // method, one blank, one target, one blank and one version, each part begins right after the
  // one before it ends. A NUL inside a part cuts what the library hands on short of that.
  const bool line_whole = method != nullptr && version != nullptr &&
                          exchange.line_target != nullptr &&
                          method + raw.method.size() + 1 == exchange.line_target &&
                          exchange.line_target + raw.target.size() + 1 == version;
  MHD_get_connection_values_n(
      connection, MHD_HEADER_KIND,
      [](void* cls, MHD_ValueKind, const char* key, size_t key_size, const char* value,
         size_t value_size) {
        static_cast<HeaderLines*>(cls)->emplace_back(
            std::string(key, key_size), value != nullptr ? std::string(value, value_size) : "");
        return MHD_YES;
      },
      &raw.headers);
  raw.peer_address = PeerOf(connection, &raw.peer_port);
  const std::shared_ptr<const ServingConfig> serving = live_.Current();
  exchange.client = ClientAddress(raw.peer_address, raw.headers, serving->config.trusted_proxies);

  if (exchange.too_many_values) {
    HttpReply reply = HostReply(MHD_HTTP_URI_TOO_LONG, "too many parameters");
    reply.close_connection = true;
    return Reply(connection, exchange, reply);
  }
  if (const int refusal = FramingRefusal(raw, line_whole); refusal != 0) {
    HttpReply reply =
        HostReply(refusal, refusal == 400 ? "bad request" : "transfer coding not implemented");
    reply.close_connection = true;
    return Reply(connection, exchange, reply);
  }
  const HostLimits& limits = serving->config.limits;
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
  const Clock::time_point posted = Clock::now();
  workers_.Post([this, connection, exchange, posted] {
    const Clock::time_point started = Clock::now();
    const std::shared_ptr<const ServingConfig> serving = live_.Current();
    exchange->reply = AnswerPage(run_, exchange->operation, exchange->raw, serving->config,
                                 serving->secrets, exchange->id);
    metrics_.PageRan(started - posted, Clock::now() - started);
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
  for (const auto& [name, value] : kEveryReply) MHD_add_response_header(response, name, value);
  if (reply.close_connection) {
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
  }
  const MHD_Result queued =
      MHD_queue_response(connection, static_cast<unsigned>(reply.status), response);
  MHD_destroy_response(response);
  return queued;
}

void Host::Completed(void* cls, MHD_Connection* connection, void** request_context,
                     MHD_RequestTerminationCode code) {
  auto* host = static_cast<Host*>(cls);
  auto* exchange = static_cast<Exchange*>(*request_context);
  *request_context = nullptr;
  const int socket = SocketOf(connection);
  if (exchange == nullptr) {
    // A request the library answered before its request line came through (one too long for the
    // connection's memory, say): a record of its own, for its line.
    exchange = new Exchange;
    exchange->client = PeerOf(connection, nullptr);
  }
  if (exchange->dispatched) --host->replies_owed_;
  if (ConnectionRecord* record = RecordOf(connection)) {
    if (record->open == exchange) record->open = nullptr;
    record->any_request = true;
  }
  const int status = QueuedStatus(connection);
  host->library_status_ = 0;
  const char* end = status != 0 ? "" : host->table_.WasCut(socket) ? "deadline" : EndOf(code);
  host->Finish(exchange, status, end);
  host->table_.RequestDone(socket, Clock::now());
}

void Host::Finish(Exchange* exchange, int status, const std::string& end) {
  const Clock::duration took = Clock::now() - exchange->start;
  if (!exchange->operation.empty()) {
    metrics_.PageRequestEnded(exchange->operation,
                              exchange->reply_ready ? exchange->reply.log : std::string(), took,
                              exchange->reply_ready && exchange->reply.database_error);
  }
  if (live_.Current()->config.access_log) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(took);
    platform::LogLine(
        platform::Priority::kInfo,
        AccessLine(exchange->id, exchange->raw.method.empty() ? "-" : exchange->raw.method,
                   exchange->raw.target.empty() ? "-" : exchange->raw.target, status,
                   static_cast<long>(elapsed.count()),
                   exchange->client.empty() ? "-" : exchange->client, end,
                   exchange->reply_ready ? exchange->reply.log : std::string()));
  }
  delete exchange;
}

void Host::Log(void* cls, const char* format, va_list args) {
  auto* host = static_cast<Host*>(cls);
  // With the access lines off, what clients make the library say goes unwritten too.
  if (!host->live_.Current()->config.access_log) return;
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  static constexpr std::string_view kErrorReply = "HTTP response code is ";
  if (const char* code = std::strstr(text, kErrorReply.data())) {
    host->library_status_ = std::atoi(code + kErrorReply.size());
  }
  if (std::optional<std::string> line = host->warnings_.Note(format, text, Clock::now())) {
    platform::LogLine(platform::Priority::kWarning, *line);
  }
}

// Our own socket, so that a port in use fails here, with its reason, and the backlog is the
// system's largest.
// SIGTERM / SIGINT are blocked in every thread; this one takes them, and meanwhile closes the
// connections whose request is overdue and writes the library's warnings that are due.
void Host::WaitForStop() {
  platform::WaitForStopSignal(
      std::chrono::milliseconds(250),
      [this] {
        const Clock::time_point now = Clock::now();
        table_.CloseOverdue(now, [](int socket) { shutdown(socket, SHUT_RDWR); });
        for (const std::string& line : warnings_.Due(now)) {
          platform::LogLine(platform::Priority::kWarning, line);
        }
      },
      [this] { Reload(); });
}

void Host::Reload() {
  if (!read_again_) return;
  HostConfig read;
  try {
    read = read_again_();
  } catch (const std::exception& failure) {
    const base::Error error = base::ErrorOf(failure);
    platform::LogLine(platform::Priority::kError,
                      base::ErrorLine("pagehost", base::Error(error.number(),
                                                              "reload: " + error.description() +
                                                                  "; the running settings stay")));
    return;
  }
  std::vector<std::string> waiting;
  HostConfig next = ReloadedConfig(live_.Current()->config, read, &waiting);
  for (const std::string& name : waiting) {
    platform::LogLine(platform::Priority::kWarning,
                      "pagehost: reload: " + name + " changed; it takes a restart to apply");
  }
  table_.SetLimits(next.limits.max_connections_per_address, next.trusted_proxies,
                   std::chrono::seconds(next.limits.head_timeout),
                   std::chrono::seconds(next.limits.request_timeout));
  live_.Replace(std::move(next));
  platform::LogLine(platform::Priority::kInfo, "pagehost: settings reloaded");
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
  const int listen_fd = ListenSocket(config_.listen, &port);
  MHD_Daemon* daemon = MHD_start_daemon(
      MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_TURBO | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG,
      0, &Accept, this, &Access, this, MHD_OPTION_EXTERNAL_LOGGER, &Log, this,
      MHD_OPTION_LISTEN_SOCKET, listen_fd, MHD_OPTION_CONNECTION_LIMIT,
      static_cast<unsigned>(limits.max_connections), MHD_OPTION_CONNECTION_TIMEOUT,
      static_cast<unsigned>(limits.idle_timeout), MHD_OPTION_CONNECTION_MEMORY_LIMIT,
      static_cast<size_t>(limits.max_head_bytes) + kConnectionSlack +
          kValueRecordBytes * static_cast<size_t>(limits.max_headers + limits.max_parameters),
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
    std::optional<StatusServer> status;
    if (config_.status_listen) {
      status.emplace(*config_.status_listen,
                     StatusPages{[this]() -> std::optional<std::string> {
                                   const std::optional<base::Error> problem =
                                       DatabaseProblem(live_.Current()->config, kHealthTimeout);
                                   if (!problem) return std::nullopt;
                                   return base::ErrorText(*problem);
                                 },
                                 [this] { return metrics_.Text(table_.Count()); }});
    }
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
  for (const std::string& line : warnings_.Due(Clock::time_point::max())) {
    platform::LogLine(platform::Priority::kWarning, line);
  }
  if (failure) std::rethrow_exception(failure);
  return 0;
}

}  // namespace

std::string OperationOfPath(const std::string& path) {
  for (const Page& page : kPages) {
    // The whole path has to match: "/DOWNLOAD" gives "download", while "/download/" gives an empty
    // string.
    if (base::EqualNoCase(path, page.path)) return page.operation;
  }
  return {};
}

int ServePages(const HostConfig& config, const PageRunner& run, const SettingsReader& read_again) {
  Host host(config, run, read_again);
  return host.Serve();
}

}  // namespace pagehost
