// Windows says which process owns a socket only through the TCP tables (GetExtendedTcpTable),
// which know nothing of a driver's other transports, and gives no way to shut a socket down from
// outside the code that holds it: a late call is cancelled instead (statement_watch.h).
#include "stores/open_sockets.h"

namespace stores {

const bool kSocketsCanBeBroken = false;

std::vector<SocketId> OutgoingStreamSockets() { return {}; }

void BreakSocket(const SocketId&) {}

}  // namespace stores
