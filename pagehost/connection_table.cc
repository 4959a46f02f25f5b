/*
 * Tracks each open connection by socket and moves it through the phases of a request: Opened
 * awaits a head, HeadDone a body, BodyDone marks it running, and RequestDone returns it to
 * awaiting a head. Beside this a count per address is kept, raised by Opened and lowered by
 * Closed, which MayAccept compares with the limit. CloseOverdue, given the time by its caller,
 * cuts connections that are late. One mutex guards all of this state.
 */
#include "pagehost/connection_table.h"

#include <algorithm>
#include <utility>

namespace pagehost {

ConnectionTable::ConnectionTable(int per_address, std::vector<std::string> exempt,
                                 std::chrono::seconds head_timeout,
                                 std::chrono::seconds request_timeout)
    : per_address_(per_address),
      exempt_(std::move(exempt)),
      head_timeout_(head_timeout),
      request_timeout_(request_timeout) {}

void ConnectionTable::SetLimits(int per_address, std::vector<std::string> exempt,
                                std::chrono::seconds head_timeout,
                                std::chrono::seconds request_timeout) {
  base::MutexLock lock(mutex_);
  per_address_ = per_address;
  exempt_ = std::move(exempt);
  head_timeout_ = head_timeout;
  request_timeout_ = request_timeout;
}

// With a limit of 2, an address holding one connection passes and one holding two does not. The
// call reserves nothing, as the count grows only in Opened.
bool ConnectionTable::MayAccept(const std::string& address) const {
  base::MutexLock lock(mutex_);
  if (per_address_ == 0 || std::find(exempt_.begin(), exempt_.end(), address) != exempt_.end()) {
    return true;
  }
  const auto it = per_address_count_.find(address);
  return it == per_address_count_.end() || it->second < per_address_;
}

// The socket's earlier connection must have been Closed: overwriting its entry would leave the old
// address's count too high. Exempt addresses are counted as well.
void ConnectionTable::Opened(int socket, const std::string& address, Clock::time_point now) {
  base::MutexLock lock(mutex_);
  connections_[socket] = Connection{address, Phase::kHead, now, false};
  ++per_address_count_[address];
}

void ConnectionTable::HeadDone(int socket) {
  base::MutexLock lock(mutex_);
  const auto it = connections_.find(socket);
  // Only a connection still awaiting its head moves on, so a late call cannot put a running
  // request back under a deadline.
  if (it != connections_.end() && it->second.phase == Phase::kHead) it->second.phase = Phase::kBody;
}

void ConnectionTable::BodyDone(int socket) {
  base::MutexLock lock(mutex_);
  const auto it = connections_.find(socket);
  if (it != connections_.end()) it->second.phase = Phase::kRunning;
}

void ConnectionTable::RequestDone(int socket, Clock::time_point now) {
  base::MutexLock lock(mutex_);
  const auto it = connections_.find(socket);
  // A cut connection gets no fresh deadline; it only waits for Closed.
  if (it == connections_.end() || it->second.cut) return;
  it->second.phase = Phase::kHead;
  it->second.ready = now;
}

int ConnectionTable::Count() const {
  base::MutexLock lock(mutex_);
  return static_cast<int>(connections_.size());
}

bool ConnectionTable::WasCut(int socket) const {
  base::MutexLock lock(mutex_);
  const auto it = connections_.find(socket);
  return it != connections_.end() && it->second.cut;
}

void ConnectionTable::Closed(int socket) {
  base::MutexLock lock(mutex_);
  const auto it = connections_.find(socket);
  if (it == connections_.end()) return;
  const auto count = per_address_count_.find(it->second.address);
  // Dropping a count that reaches zero keeps the map from growing with every address ever seen.
  // The address is read from the entry, so this must come before the erase.
  if (count != per_address_count_.end() && --count->second == 0) per_address_count_.erase(count);
  connections_.erase(it);
}

// Both timeouts run from `ready`, so a slow head uses up the body's time. With 10 seconds for the
// head and 4 for the request, the head is due after 4.
ConnectionTable::Clock::time_point ConnectionTable::Due(const Connection& connection) const {
  const auto timeout = connection.phase == Phase::kHead ? std::min(head_timeout_, request_timeout_)
                                                        : request_timeout_;
  return connection.ready + timeout;
}

// `close` runs with the mutex held, so it must not call back into this table. The entry stays, and
// counts against its address, until Closed.
int ConnectionTable::CloseOverdue(Clock::time_point now,
                                  const std::function<void(int socket)>& close) {
  base::MutexLock lock(mutex_);
  int closed = 0;
  for (auto& [socket, connection] : connections_) {
    if (connection.cut || connection.phase == Phase::kRunning || Due(connection) > now) continue;
    close(socket);
    connection.cut = true;  // once is enough; Closed follows
    ++closed;
  }
  return closed;
}

}  // namespace pagehost
