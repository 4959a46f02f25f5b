// The host's listening sockets (the pages' and the status listener's) and how it shows the
// addresses of its peers and of itself. Plain functions: safe from any thread.
#ifndef KAVRO_PAGEHOST_LISTEN_SOCKET_H_
#define KAVRO_PAGEHOST_LISTEN_SOCKET_H_

#include <sys/socket.h>

#include <string>

#include "pagehost/config.h"

namespace pagehost {

// A non-blocking socket listening on `address`, its port in `*port` (the one taken, for port 0).
// Throws base::Error naming the address ("cannot listen on 127.0.0.1:8080: Address already in
// use").
int ListenSocket(const ListenAddress& address, int* port);

// The numeric address of `address` in its shortest form, its port in `*port` when asked; empty
// when it has none.
std::string NumericAddress(const sockaddr* address, socklen_t length, int* port);

// A host as it stands before ":port": IPv6 in brackets.
std::string ShownAddress(const std::string& host);

}  // namespace pagehost

#endif  // KAVRO_PAGEHOST_LISTEN_SOCKET_H_
