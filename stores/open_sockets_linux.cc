// The process's sockets from /proc/self/fd.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <cstdlib>

#include "stores/open_sockets.h"

namespace stores {

// Finds the process's connected stream sockets by walking its descriptor directory, then drops
// those whose local address shows that a listener of this process accepted them. Each result pairs
// the descriptor with its inode, and BreakSocket checks that pair again before it shuts anything
// down. Nothing is kept between calls, so a list is only a snapshot, to be compared with another
// taken later.
const bool kSocketsCanBeBroken = true;

namespace {

struct Found {
  SocketId id;
  sockaddr_storage local{};
  bool listening = false;
};

// The port in host byte order, or -1 for other families. A Unix listener thus adds -1 to the
// listening ports, which no IPv4 or IPv6 socket can match.
int Port(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  }
  if (address.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  }
  return -1;
}

// The stream sockets of the process, each with its own address and whether it listens; sockets
// not connected and not listening are left out.
std::vector<Found> StreamSockets() {
  std::vector<Found> found;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return found;
  const int own = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    const int fd = std::atoi(entry->d_name);
    struct stat info {};
    // The directory stream's own descriptor appears in the listing and is passed over. A
    // descriptor closed by another thread since it was listed fails fstat and is skipped too.
    if (fd == own || fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
    int type = 0;
    int listening = 0;
    socklen_t length = sizeof type;
    socklen_t listening_length = sizeof listening;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM ||
        getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &listening_length) != 0) {
      continue;
    }
    Found socket;
    socket.id = {fd, static_cast<uint64_t>(info.st_ino)};
    socket.listening = listening != 0;
    socklen_t local_length = sizeof socket.local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&socket.local), &local_length) != 0) continue;
    sockaddr_storage peer{};
    socklen_t peer_length = sizeof peer;
    // A listening socket has no peer, so only the others are asked; failure there means the socket
    // is not connected.
    if (!socket.listening &&
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0) {
      continue;
    }
    found.push_back(socket);
  }
  closedir(dir);
  return found;
}

// None for a descriptor that is closed or no longer a socket; an empty optional equals no inode,
// so BreakSocket then does nothing.
std::optional<uint64_t> SocketInode(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) return std::nullopt;
  return static_cast<uint64_t>(info.st_ino);
}

}  // namespace

std::vector<SocketId> OutgoingStreamSockets() {
  const std::vector<Found> all = StreamSockets();
  // An accepted TCP socket keeps its listener's port as its local one: with a listener on 8080,
  // the accepted end has 8080 and is dropped, while the client's end has a port of its own and
  // stays.
  std::vector<int> listening_ports;
  for (const Found& socket : all) {
    if (socket.listening) listening_ports.push_back(Port(socket.local));
  }
  std::vector<SocketId> outgoing;
  for (const Found& socket : all) {
    if (socket.listening) continue;
    if (socket.local.ss_family == AF_UNIX) {
      // A socket connected out has no name of its own; an accepted one has the listener's.
      const auto& unix_address = reinterpret_cast<const sockaddr_un&>(socket.local);
      if (unix_address.sun_path[0] != '\0') continue;
    } else if (std::find(listening_ports.begin(), listening_ports.end(), Port(socket.local)) !=
               listening_ports.end()) {
      continue;
    }
    outgoing.push_back(socket.id);
  }
  return outgoing;
}

void BreakSocket(const SocketId& socket) {
  // Shut down, not closed: the descriptor still belongs to whoever opened it, and closing it here
  // would free its number for an unrelated file.
  if (SocketInode(socket.fd) == socket.inode) shutdown(socket.fd, SHUT_RDWR);
}

}  // namespace stores
