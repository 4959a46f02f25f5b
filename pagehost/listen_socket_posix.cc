// Listening sockets through getaddrinfo, bind and listen; addresses through getnameinfo.
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/error.h"
#include "pagehost/listen_socket.h"

namespace pagehost {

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

std::string ShownAddress(const std::string& host) {
  return host.find(':') == std::string::npos ? host : "[" + host + "]";
}

int ListenSocket(const ListenAddress& address, int* port) {
  const std::string shown = ShownAddress(address.host) + ":" + std::to_string(address.port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(address.port);
  const int rc = getaddrinfo(address.host.c_str(), service.c_str(), &hints, &found);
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

}  // namespace pagehost
