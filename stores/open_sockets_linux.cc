// The process's sockets from /proc/self/fd.
#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "stores/open_sockets.h"

namespace stores {

namespace {

bool IsConnectedStream(int fd) {
  int type = 0;
  socklen_t length = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) {
    return false;
  }
  sockaddr_storage peer{};
  socklen_t peer_length = sizeof peer;
  return getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) == 0;
}

std::optional<uint64_t> SocketInode(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) return std::nullopt;
  return static_cast<uint64_t>(info.st_ino);
}

}  // namespace

std::vector<SocketId> ConnectedStreamSockets() {
  std::vector<SocketId> sockets;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return sockets;
  const int own = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd == own) continue;
    const std::optional<uint64_t> inode = SocketInode(fd);
    if (inode && IsConnectedStream(fd)) sockets.push_back({fd, *inode});
  }
  closedir(dir);
  return sockets;
}

std::optional<SocketId> TheNewSocket(const std::vector<SocketId>& before,
                                     const std::vector<SocketId>& after) {
  std::optional<SocketId> found;
  for (const SocketId& socket : after) {
    if (std::find(before.begin(), before.end(), socket) != before.end()) continue;
    if (found) return std::nullopt;
    found = socket;
  }
  return found;
}

void BreakSocket(const SocketId& socket) {
  if (SocketInode(socket.fd) == socket.inode) shutdown(socket.fd, SHUT_RDWR);
}

}  // namespace stores
