/*
 * Keeps two maps in step under one mutex: the open connections by socket, and the number of them
 * by address. A connection enters with Opened, moves between waiting for a head and running a
 * request through HeadDone and RequestDone, and leaves with Closed. CloseOverdue is given the time
 * by its caller and closes those that have waited too long, but their entries stay until Closed is
 * called.
 */
#include "pagehost/connection_table.h"

#include <algorithm>
#include <utility>

namespace pagehost {

ConnectionTable::ConnectionTable(int per_address, std::vector<std::string> exempt,
                                 std::chrono::seconds head_timeout)
    : per_address_(per_address), exempt_(std::move(exempt)), head_timeout_(head_timeout) {}

bool ConnectionTable::MayAccept(const std::string& address) const {
  // Needs no lock, since both members are const. Exemption is by exact text, so `address` must be
  // spelled like the entries of `exempt`.
  if (per_address_ == 0 || std::find(exempt_.begin(), exempt_.end(), address) != exempt_.end()) {
    return true;
  }
  base::MutexLock lock(mutex_);
  const auto it = per_address_count_.find(address);
  return it == per_address_count_.end() || it->second < per_address_;
}

// A socket number must have gone through Closed before it is opened again; otherwise the entry is
// replaced while the old address stays counted.
void ConnectionTable::Opened(int socket, const std::string& address, Clock::time_point now) {
  base::MutexLock lock(mutex_);
  connections_[socket] = Connection{address, true, now + head_timeout_};
  ++per_address_count_[address];
}

void ConnectionTable::HeadDone(int socket) {
  base::MutexLock lock(mutex_);
  const auto it = connections_.find(socket);
  if (it != connections_.end()) it->second.waiting_for_head = false;
}

void ConnectionTable::RequestDone(int socket, Clock::time_point now) {
  base::MutexLock lock(mutex_);
  const auto it = connections_.find(socket);
  if (it == connections_.end()) return;
  it->second.waiting_for_head = true;
  it->second.due = now + head_timeout_;
}

void ConnectionTable::Closed(int socket) {
  base::MutexLock lock(mutex_);
  const auto it = connections_.find(socket);
  if (it == connections_.end()) return;
  const auto count = per_address_count_.find(it->second.address);
  // An address with no connections left is erased, so the map does not grow with each client ever
  // seen.
  if (count != per_address_count_.end() && --count->second == 0) per_address_count_.erase(count);
  connections_.erase(it);
}

int ConnectionTable::CloseOverdue(Clock::time_point now,
                                  const std::function<void(int socket)>& close) {
  base::MutexLock lock(mutex_);
  int closed = 0;
  for (auto& [socket, connection] : connections_) {
    // A head due exactly at `now` counts as overdue. Connections running a request are passed
    // over, whatever their old deadline says.
    if (!connection.waiting_for_head || connection.due > now) continue;
    // Runs with mutex_ held, so the callback must not call this table's methods, which take the
    // same mutex.
    close(socket);
    connection.waiting_for_head = false;  // once is enough; Closed follows
    ++closed;
  }
  return closed;
}

}  // namespace pagehost
