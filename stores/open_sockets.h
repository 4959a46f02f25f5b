// The stream sockets this process holds, and breaking one of them: how the record-store layer
// learns which socket a newly opened database connection uses (the one that is new after the
// driver connected), so that a statement the server never answers can be ended by shutting that
// socket down. Plain functions with no state of their own: call them from any thread.
#ifndef KAVRO_STORES_OPEN_SOCKETS_H_
#define KAVRO_STORES_OPEN_SOCKETS_H_

#include <cstdint>
#include <optional>
#include <vector>

namespace stores {

// A socket by its descriptor and its inode: the inode tells a socket from a later one that got
// the same descriptor number.
struct SocketId {
  int fd = -1;
  uint64_t inode = 0;
  bool operator==(const SocketId&) const = default;
};

// Every stream socket of the process connected out to a server: neither a listening one nor one
// a listening socket of the process accepted (a page host accepts while a connection opens).
std::vector<SocketId> OutgoingStreamSockets();

// The one socket of `after` that is not in `before`; none when there is no such socket or more
// than one (then which one a connection uses cannot be told).
std::optional<SocketId> TheNewSocket(const std::vector<SocketId>& before,
                                     const std::vector<SocketId>& after);

// Shuts the socket down both ways, so that a call blocked reading or writing it returns at once;
// does nothing when the descriptor no longer names that socket.
void BreakSocket(const SocketId& socket);

// False where a process can neither tell its own sockets nor break one under a driver (Windows):
// there a call that waits too long is cancelled instead (statement_watch.h), and the functions
// above find nothing.
extern const bool kSocketsCanBeBroken;

}  // namespace stores

#endif  // KAVRO_STORES_OPEN_SOCKETS_H_
