// A small HTTP/1.1 client over one loopback socket, for tests and benchmarks of the page host:
// requests go out exactly as given (raw bytes when a test needs a malformed or slow one), replies
// are read with their header lines as received. Not thread-safe: one connection per thread.
#ifndef KAVRO_TESTS_SUPPORT_HTTP_CLIENT_H_
#define KAVRO_TESTS_SUPPORT_HTTP_CLIENT_H_

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

using HeaderLines = std::vector<std::pair<std::string, std::string>>;

struct HttpReply {
  int status = 0;
  HeaderLines headers;  // in order, values as received
  std::string body;

  // The first value of header `name` (any case), or empty; every value of it, in order.
  std::string Header(std::string_view name) const;
  std::vector<std::string> Headers(std::string_view name) const;
};

class HttpConnection {
 public:
  // Connects to 127.0.0.1:`port`, from the loopback address `source` when one is given
  // ("127.0.0.2": every 127.x address is the machine itself).
  explicit HttpConnection(int port, const std::string& source = "");
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  bool connected() const { return fd_ >= 0; }
  // errno of the last failure (ECONNRESET for a reset), 0 for an orderly close.
  int error() const { return error_; }

  // Writes `bytes` as they are; false when the connection fails.
  bool Send(std::string_view bytes);
  // Reads one reply; nullopt when the connection closes, fails or stays silent for `timeout`.
  // `head_only`: the reply to a HEAD request has no body whatever its Content-Length says.
  std::optional<HttpReply> Read(std::chrono::milliseconds timeout = std::chrono::seconds(30),
                                bool head_only = false);
  // Whatever bytes arrive before `deadline` (empty once the connection closes).
  std::string ReadRaw(std::chrono::steady_clock::time_point deadline);
  // True when the peer closed the connection (or reset it) within `timeout`.
  bool ClosedWithin(std::chrono::milliseconds timeout);

  // Sends a request with a Host header, the given header lines and a Content-Length for a body,
  // and reads its reply.
  std::optional<HttpReply> Request(const std::string& method, const std::string& target,
                                   const HeaderLines& headers = {}, const std::string& body = "");

 private:
  bool Fill(std::chrono::steady_clock::time_point deadline);

  int fd_ = -1;
  int error_ = 0;
  std::string buffer_;
};

// One request on a connection of its own.
std::optional<HttpReply> HttpRequest(int port, const std::string& method, const std::string& target,
                                     const HeaderLines& headers = {}, const std::string& body = "");

}  // namespace testsupport

#endif  // KAVRO_TESTS_SUPPORT_HTTP_CLIENT_H_
