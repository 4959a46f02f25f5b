#include "stores/open_sockets.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "tests/support/process.h"

namespace stores {
namespace {

bool Has(const std::vector<SocketId>& sockets, int fd) {
  return std::any_of(sockets.begin(), sockets.end(),
                     [&](const SocketId& socket) { return socket.fd == fd; });
}

// A server of this process and a client of it, over TCP on loopback or over a Unix socket: only
// the client's end counts as connected out, as a database connection would be.
TEST(OpenSockets, OnlyTheSocketsConnectedOutAreNew) {
  testsupport::TempDir dir;
  for (const bool unix_socket : {false, true}) {
    SCOPED_TRACE(unix_socket ? "unix" : "tcp");
    const int family = unix_socket ? AF_UNIX : AF_INET;
    sockaddr_storage address{};
    socklen_t length = 0;
    if (unix_socket) {
      auto& un = reinterpret_cast<sockaddr_un&>(address);
      un.sun_family = AF_UNIX;
      const std::string path = dir.path() + "/s";
      path.copy(un.sun_path, sizeof un.sun_path - 1);
      length = sizeof un;
    } else {
      auto& in = reinterpret_cast<sockaddr_in&>(address);
      in.sin_family = AF_INET;
      in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      length = sizeof in;
    }
    const int listener = socket(family, SOCK_STREAM, 0);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);

    const std::vector<SocketId> before = OutgoingStreamSockets();
    const int client = socket(family, SOCK_STREAM, 0);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), length), 0);
    const int accepted = accept(listener, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    const std::vector<SocketId> after = OutgoingStreamSockets();
    EXPECT_FALSE(Has(after, listener));
    EXPECT_FALSE(Has(after, accepted));
    const std::optional<SocketId> found = TheNewSocket(before, after);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->fd, client);

    // A descriptor that names another socket by now is left alone; broken, the client's reads
    // end at once.
    SocketId stale = *found;
    stale.inode += 1;
    BreakSocket(stale);
    char byte = 'x';
    ASSERT_EQ(write(accepted, &byte, 1), 1);
    EXPECT_EQ(read(client, &byte, 1), 1);
    BreakSocket(*found);
    EXPECT_EQ(read(client, &byte, 1), 0);
    for (int fd : {client, accepted, listener}) close(fd);
  }
}

}  // namespace
}  // namespace stores
