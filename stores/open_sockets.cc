// Which socket is new: the same on every system.
#include <algorithm>

#include "stores/open_sockets.h"

namespace stores {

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

}  // namespace stores
