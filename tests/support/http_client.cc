#include "tests/support/http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/text.h"

namespace testsupport {
namespace {

int RemainingMs(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  // Clamped to 0 because poll takes a negative timeout as waiting forever. With the deadline past,
  // poll still reports bytes that are already there.
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

std::string HttpReply::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (base::EqualNoCase(key, name)) return value;
  }
  return {};
}

std::vector<std::string> HttpReply::Headers(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [key, value] : headers) {
    if (base::EqualNoCase(key, name)) values.push_back(value);
  }
  return values;
}

// Nothing is thrown on failure: the caller checks connected() and error().
HttpConnection::HttpConnection(int port, const std::string& source) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    error_ = errno;
    return;
  }
  if (!source.empty()) {
    // The port stays 0, so the system picks a free one. The bind must come before connect, which
    // would otherwise choose the source address itself.
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      // errno is saved before close, which may overwrite it.
      error_ = errno;
      close(fd_);
      fd_ = -1;
      return;
    }
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    error_ = errno;
    close(fd_);
    fd_ = -1;
    return;
  }
  const int on = 1;
  // Without TCP_NODELAY, small pieces sent one after another could be held back and merged, which
  // would blur tests that send a request slowly.
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

HttpConnection::~HttpConnection() {
  if (fd_ >= 0) close(fd_);
}

bool HttpConnection::Send(std::string_view bytes) {
  while (fd_ >= 0 && !bytes.empty()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a closed
    // connection into an EPIPE error instead of a SIGPIPE that would kill the test.
    const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = errno;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return fd_ >= 0;
}

// Appends the bytes of one successful recv, at most 16384, to buffer_. False means no more came:
// error_ is then ETIMEDOUT, 0 for an orderly close, or the errno.
bool HttpConnection::Fill(std::chrono::steady_clock::time_point deadline) {
  if (fd_ < 0) return false;
  pollfd pfd{fd_, POLLIN, 0};
  int rc;
  do {
    // The time left is worked out again after each interruption, so signals cannot stretch the
    // deadline.
    rc = poll(&pfd, 1, RemainingMs(deadline));
  } while (rc < 0 && errno == EINTR);
  if (rc <= 0) {
    error_ = rc == 0 ? ETIMEDOUT : errno;
    return false;
  }
  char chunk[16384];
  ssize_t n;
  do {
    n = recv(fd_, chunk, sizeof chunk, 0);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    error_ = n == 0 ? 0 : errno;
    return false;
  }
  buffer_.append(chunk, static_cast<size_t>(n));
  return true;
}

std::optional<HttpReply> HttpConnection::Read(std::chrono::milliseconds timeout, bool head_only) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  size_t end;
  while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
    if (!Fill(deadline)) return std::nullopt;
  }
  HttpReply reply;
  const std::string head = buffer_.substr(0, end + 2);
  buffer_.erase(0, end + 4);
  size_t line_end = head.find("\r\n");
  const std::string status_line = head.substr(0, line_end);
  const size_t blank = status_line.find(' ');
  if (blank == std::string::npos) return std::nullopt;
  reply.status = std::atoi(status_line.c_str() + blank + 1);
  for (size_t pos = line_end + 2; pos < head.size(); pos = line_end + 2) {
    line_end = head.find("\r\n", pos);
    const std::string line = head.substr(pos, line_end - pos);
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    size_t value = colon + 1;
    while (value < line.size() && line[value] == ' ') ++value;
    reply.headers.emplace_back(line.substr(0, colon), line.substr(value));
  }
  if (head_only || reply.status == 204 || reply.status == 304) return reply;
  const std::string length = reply.Header("Content-Length");
  if (!length.empty()) {
    const size_t size = std::strtoul(length.c_str(), nullptr, 10);
    while (buffer_.size() < size) {
      if (!Fill(deadline)) return std::nullopt;
    }
    reply.body = buffer_.substr(0, size);
    buffer_.erase(0, size);
    return reply;
  }
  if (base::EqualNoCase(reply.Header("Transfer-Encoding"), "chunked")) {
    for (;;) {
      size_t line;
      while ((line = buffer_.find("\r\n")) == std::string::npos) {
        if (!Fill(deadline)) return std::nullopt;
      }
      const size_t size = std::strtoul(buffer_.c_str(), nullptr, 16);
      while (buffer_.size() < line + 2 + size + 2) {
        if (!Fill(deadline)) return std::nullopt;
      }
      reply.body += buffer_.substr(line + 2, size);
      buffer_.erase(0, line + 2 + size + 2);
      if (size == 0) return reply;  // no trailers from the page host
    }
  }
  while (Fill(deadline)) {
  }
  if (error_ != 0) return std::nullopt;
  reply.body = std::move(buffer_);
  buffer_.clear();
  return reply;
}

std::string HttpConnection::ReadRaw(std::chrono::steady_clock::time_point deadline) {
  // Bytes left over from an earlier read are returned without waiting; otherwise a single Fill is
  // made, so more may still follow.
  if (buffer_.empty()) Fill(deadline);
  std::string out = std::move(buffer_);
  buffer_.clear();
  return out;
}

bool HttpConnection::ClosedWithin(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Bytes that arrive while waiting are kept in buffer_. Any end other than a timeout, a reset
  // included, counts as closed.
  while (Fill(deadline)) {
  }
  return error_ != ETIMEDOUT;
}

std::optional<HttpReply> HttpConnection::Request(const std::string& method,
                                                 const std::string& target,
                                                 const HeaderLines& headers,
                                                 const std::string& body) {
  std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (const auto& [name, value] : headers) {
    request.append(name).append(": ").append(value).append("\r\n");
  }
  if (!body.empty()) request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  request += "\r\n" + body;
  if (!Send(request)) return std::nullopt;
  auto reply = Read(std::chrono::seconds(30), method == "HEAD");
  if (reply && base::EqualNoCase(reply->Header("Connection"), "close")) {
    close(fd_);
    fd_ = -1;
  }
  return reply;
}

std::optional<HttpReply> HttpRequest(int port, const std::string& method, const std::string& target,
                                     const HeaderLines& headers, const std::string& body) {
  // If the connection fails, Send refuses to write and the result is nullopt.
  HttpConnection connection(port);
  return connection.Request(method, target, headers, body);
}

}  // namespace testsupport
