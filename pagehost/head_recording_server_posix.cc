/*
 * Serves one connection from its first request to its close, keeping the raw bytes of the current
 * request's head. process_and_close_socket wraps the socket in a RecordingStream and lets httplib
 * parse requests from it; what the parser reads is copied into the head until the blank line. A
 * thread-local pointer makes that head available to the handler through CurrentRequestHead, and
 * RawHeaderValues picks single headers out of it.
 */
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "pagehost/head_recording_server.h"

namespace pagehost {
namespace {

// Points into the RecordingStream of the connection this thread is serving, and is set just while
// process_request runs.
thread_local const std::string* current_head = nullptr;

// Whole milliseconds: 5 seconds and 500000 microseconds give 5500, and a remainder below 1000
// microseconds is dropped.
int Milliseconds(time_t sec, time_t usec) { return static_cast<int>(sec * 1000 + usec / 1000); }

bool WaitFor(int sock, short events, int timeout_ms) {
  pollfd pfd{sock, events, 0};
  int rc = 0;
  do {
    // A signal starts the wait again with the full timeout. A timeout and a poll error both come
    // out as false; a hang-up counts as ready, and the following recv reports it.
    rc = poll(&pfd, 1, timeout_ms);
  } while (rc < 0 && errno == EINTR);
  return rc > 0;
}

void Address(const sockaddr_storage& addr, socklen_t len, std::string& ip, int& port) {
  char host[NI_MAXHOST];
  char serv[NI_MAXSERV];
  // The numeric flags prevent a name lookup, which could block. On failure `ip` and `port` stay as
  // the caller set them.
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&addr), len, host, sizeof host, serv,
                  sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
    ip = host;
    port = std::atoi(serv);
  }
}

// A socket stream like httplib's own, with a read buffer (the request parser reads byte by byte)
// that also records what it hands out until the head of the request is complete.
class RecordingStream : public httplib::Stream {
 public:
  RecordingStream(int sock, int read_timeout_ms, int write_timeout_ms)
      : sock_(sock), read_timeout_ms_(read_timeout_ms), write_timeout_ms_(write_timeout_ms) {}

  void StartRequest() {
    head_.clear();
    head_done_ = false;
  }
  const std::string& head() const { return head_; }
  // Bytes of a following request may already have been received with the previous one. poll on the
  // socket would not report them, so this is asked before waiting.
  bool HasBuffered() const { return pos_ < buffer_.size(); }

  bool is_readable() const override {
    return HasBuffered() || WaitFor(sock_, POLLIN, read_timeout_ms_);
  }
  bool is_writable() const override { return WaitFor(sock_, POLLOUT, write_timeout_ms_); }

  // Hands out buffered bytes first and waits for the socket only when none are left. It may return
  // fewer bytes than asked for; 0 means that the peer closed, and -1 a timeout or an error.
  ssize_t read(char* ptr, size_t size) override {
    if (!HasBuffered()) {
      if (!WaitFor(sock_, POLLIN, read_timeout_ms_)) return -1;
      buffer_.resize(4096);
      ssize_t n = 0;
      do {
        n = recv(sock_, buffer_.data(), buffer_.size(), 0);
      } while (n < 0 && errno == EINTR);
      if (n <= 0) {
        buffer_.clear();
        pos_ = 0;
        return n;
      }
      buffer_.resize(static_cast<size_t>(n));
      pos_ = 0;
    }
    const size_t count = std::min(size, buffer_.size() - pos_);
    std::copy_n(buffer_.data() + pos_, count, ptr);
    pos_ += count;
    // Records what is handed out, not what was received, so bytes of the next request waiting in
    // the buffer do not enter this head.
    Record(ptr, count);
    return static_cast<ssize_t>(count);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t n = 0;
    do {
      // MSG_NOSIGNAL turns writing to a closed connection into an error return; the default
      // SIGPIPE would end the process.
      n = send(sock_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (getpeername(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
      Address(addr, len, ip, port);
    }
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
      Address(addr, len, ip, port);
    }
  }
  socket_t socket() const override { return sock_; }

 private:
  // Copies up to and including the blank line that ends the head, so a body is not kept. Checking
  // after each character finds the end even when it is split over several reads.
  void Record(const char* ptr, size_t count) {
    for (size_t i = 0; i < count && !head_done_; ++i) {
      head_ += ptr[i];
      if (head_.size() >= 4 && head_.compare(head_.size() - 4, 4, "\r\n\r\n") == 0)
        head_done_ = true;
      // Covers lines ended by a bare newline, and a bare newline after a CRLF line.
      if (head_.size() >= 2 && head_.compare(head_.size() - 2, 2, "\n\n") == 0) head_done_ = true;
    }
  }

  int sock_;
  int read_timeout_ms_;
  int write_timeout_ms_;
  std::string buffer_;
  size_t pos_ = 0;
  std::string head_;
  bool head_done_ = false;
};

}  // namespace

bool HeadRecordingServer::process_and_close_socket(socket_t sock) {
  // The reply goes out in two writes (head, then body): without this, Nagle's algorithm holds the
  // body back until the client's delayed acknowledgement, some 40 ms per kept-alive request.
  const int on = 1;
  setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  RecordingStream stream(sock, Milliseconds(read_timeout_sec_, read_timeout_usec_),
                         Milliseconds(write_timeout_sec_, write_timeout_usec_));
  bool ok = false;
  // Each pass serves one request. The loop also ends when svr_sock_ becomes invalid, which is how
  // a stopping server shows here.
  for (size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
    // Wait for the next request of a kept-alive connection, looking up now and then so that a
    // stopping server does not wait out the whole keep-alive time.
    if (!stream.HasBuffered()) {
      bool readable = false;
      // Each step waits 100 ms, so ten steps make a second: a keep-alive time of 5 seconds gives
      // 50 steps.
      for (time_t waited = 0; waited < keep_alive_timeout_sec_ * 10 && svr_sock_ != INVALID_SOCKET;
           ++waited) {
        if ((readable = WaitFor(sock, POLLIN, 100))) break;
      }
      if (!readable) break;
    }
    // Must come before parsing, or the new head would be appended to nothing: head_done_ is still
    // set from the request before.
    stream.StartRequest();
    current_head = &stream.head();
    bool connection_closed = false;
    // With left at 1 this is the last request allowed on the connection, and httplib is told to
    // close it afterwards.
    ok = process_request(stream, left == 1, connection_closed, nullptr);
    // Cleared because the stream ends with this function while the thread may go on to other work.
    current_head = nullptr;
    if (!ok || connection_closed) break;
  }
  shutdown(sock, SHUT_RDWR);
  close(sock);
  return ok;
}

// The view refers to the stream's own string, so a handler that needs the head after its request
// must copy it.
std::string_view CurrentRequestHead() {
  return current_head != nullptr ? std::string_view(*current_head) : std::string_view();
}

std::vector<std::string> RawHeaderValues(std::string_view head, std::string_view name) {
  std::vector<std::string> values;
  size_t pos = head.find('\n');  // skip the request line
  while (pos != std::string_view::npos && pos + 1 < head.size()) {
    const size_t begin = pos + 1;
    const size_t end = head.find('\n', begin);
    std::string_view line = head.substr(begin, end == std::string_view::npos ? end : end - begin);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t colon = line.find(':');
    // The name has to fill the whole text before the colon: for "Cookie" the colon must be at 6,
    // so "Cookie2: x" at 7 does not match. A line without a colon gives npos and is skipped.
    if (colon == name.size() && strncasecmp(line.data(), name.data(), name.size()) == 0) {
      std::string_view value = line.substr(colon + 1);
      // Only the blanks around the value are removed; percent escapes such as "%3B" stay as they
      // were sent.
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
      values.emplace_back(value);
    }
    // After a last line without a newline this is npos, which ends the loop.
    pos = end;
  }
  return values;
}

}  // namespace pagehost
