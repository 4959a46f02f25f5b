// StatementWatch: ends a database call that waits on the server longer than its time by breaking
// the connection's socket (open_sockets.h), or where a process cannot break its sockets
// (Windows) by cancelling the statement (SQLCancel). A server that stops answering without
// closing the connection (stopped, frozen, cut off) is reached by no driver timeout: psqlODBC's
// statement timeout is the server's own, and the driver waits for its answer without a limit.
// One thread of its own, started at the first call watched, sleeps until the earliest deadline.
// A statement is cancelled with the watch's lock held, so that its handle stays its call's until
// Disarm: a driver whose cancel waits for the server holds up the other watched calls as long.
//
// WatchedCall is the way in: it watches the calls made during its lifetime. StatementWatch is safe
// for concurrent access from multiple threads without any external synchronization; a
// WatchedCall belongs to the thread that made it.
#ifndef KAVRO_STORES_STATEMENT_WATCH_H_
#define KAVRO_STORES_STATEMENT_WATCH_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "stores/odbc_api.h"
#include "stores/open_sockets.h"

namespace stores {

class StatementWatch {
 public:
  using Clock = std::chrono::steady_clock;

  // The watch of this process (of this copy of the record-store layer).
  static StatementWatch& Process();

  StatementWatch() = default;
  ~StatementWatch();
  StatementWatch(const StatementWatch&) = delete;
  StatementWatch& operator=(const StatementWatch&) = delete;

  // From now until Disarm(ticket), `socket` is broken once `deadline` has passed.
  uint64_t Arm(const SocketId& socket, Clock::time_point deadline) EXCLUDES(mutex_);
  // The same for a statement, which is cancelled once `deadline` has passed.
  uint64_t ArmCancel(SQLHSTMT statement, Clock::time_point deadline) EXCLUDES(mutex_);
  // Ends that watch; true when its deadline passed and the socket was broken.
  bool Disarm(uint64_t ticket) EXCLUDES(mutex_);

 private:
  struct Entry {
    uint64_t ticket = 0;
    std::optional<SocketId> socket;       // broken; or, when none,
    SQLHSTMT statement = SQL_NULL_HSTMT;  // cancelled
    Clock::time_point deadline;
    bool fired = false;
  };

  uint64_t Add(Entry entry) EXCLUDES(mutex_);
  void Run() EXCLUDES(mutex_);

  base::Mutex mutex_;
  std::condition_variable_any wake_;
  std::vector<Entry> entries_ GUARDED_BY(mutex_);
  uint64_t next_ticket_ GUARDED_BY(mutex_) = 1;
  bool stopping_ GUARDED_BY(mutex_) = false;
  // When the thread wakes next by itself: only an earlier deadline must wake it (a wake-up costs
  // a switch of threads, and every call is watched).
  Clock::time_point sleep_until_ GUARDED_BY(mutex_) = Clock::time_point::max();
  std::thread thread_ GUARDED_BY(mutex_);
};

// Watches the calls made between construction and Finish (or destruction) on `socket` for
// `timeout`, or on `statement`, which is cancelled, when there is no socket; watches nothing when
// there is neither.
class WatchedCall {
 public:
  WatchedCall(const std::optional<SocketId>& socket, std::chrono::milliseconds timeout)
      : WatchedCall(socket, SQL_NULL_HSTMT, timeout) {}
  WatchedCall(const std::optional<SocketId>& socket, SQLHSTMT statement,
              std::chrono::milliseconds timeout);
  ~WatchedCall() { Finish(); }
  WatchedCall(const WatchedCall&) = delete;
  WatchedCall& operator=(const WatchedCall&) = delete;

  // Ends the watch; true when the time ran out and the socket was broken or the statement
  // cancelled (the call then failed, or its result came in just as it was ended).
  bool Finish();

  // True once the call's time has run out, whoever ended the call: a server that ends a
  // statement at its own timeout, or a driver at the statement's, may come just before the watch.
  bool Expired() const { return StatementWatch::Clock::now() >= deadline_; }

 private:
  uint64_t ticket_ = 0;
  bool fired_ = false;
  StatementWatch::Clock::time_point deadline_;
};

}  // namespace stores

#endif  // KAVRO_STORES_STATEMENT_WATCH_H_
