// StatementWatch: ends a database call that waits on the server longer than its time by breaking
// the connection's socket (open_sockets.h), or where a process cannot break its sockets
// (Windows) by cancelling the statement (SQLCancel). A server that stops answering without
// closing the connection (stopped, frozen, cut off) is reached by no driver timeout: psqlODBC's
// statement timeout is the server's own, and the driver waits for its answer without a limit.
// One thread of its own, started at the first call watched, sleeps until the earliest deadline.
// A statement is cancelled with the watch's lock held, so that its handle stays its call's until
// Disarm: a driver whose cancel waits for the server holds up the other watched calls as long.
//
// When the program is asked to stop, Stop() cuts every wait short: the calls under way, and those
// that come after, wait at most a short grace more and then end as a call out of time does, so
// that a stop is never held up by a database that does not answer. A login, whose socket is not
// known until it has connected, is watched by the sockets that are new since it began.
//
// WatchedCall is the way in: it watches the calls made during its lifetime. StatementWatch is
// safe for concurrent access from multiple threads without any external synchronization; a
// WatchedCall belongs to the thread that made it.
#ifndef KAVRO_STORES_STATEMENT_WATCH_H_
#define KAVRO_STORES_STATEMENT_WATCH_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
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
  // From now until Disarm(ticket), a login that began when the process held the sockets
  // `before`: once `deadline` has passed, every socket that is new since then is broken.
  uint64_t ArmLogin(std::vector<SocketId> before, Clock::time_point deadline) EXCLUDES(mutex_);
  // Ends that watch; true when its deadline passed and the socket was broken.
  bool Disarm(uint64_t ticket) EXCLUDES(mutex_);

  // The program is stopping: every watch, armed now or later, ends at most `grace` after this
  // call or after its arming, whichever is later. Once called, it stays so.
  void Stop(std::chrono::milliseconds grace) EXCLUDES(mutex_);
  bool stopping() const EXCLUDES(mutex_);

 private:
  struct Entry {
    uint64_t ticket = 0;
    std::optional<SocketId> socket;       // broken; or, when none,
    SQLHSTMT statement = SQL_NULL_HSTMT;  // cancelled; or, when none, a login:
    std::vector<SocketId> before;         // the sockets new since these are broken
    Clock::time_point deadline;
    bool fired = false;
  };

  uint64_t Add(Entry entry) EXCLUDES(mutex_);
  void Run() EXCLUDES(mutex_);

  mutable base::Mutex mutex_;
  std::condition_variable_any wake_;
  std::vector<Entry> entries_ GUARDED_BY(mutex_);
  uint64_t next_ticket_ GUARDED_BY(mutex_) = 1;
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::chrono::milliseconds grace_ GUARDED_BY(mutex_){0};
  bool ending_ GUARDED_BY(mutex_) = false;  // the watch itself is being destroyed
  // When the thread wakes next by itself: only an earlier deadline must wake it (a wake-up costs
  // a switch of threads, and every call is watched).
  Clock::time_point sleep_until_ GUARDED_BY(mutex_) = Clock::time_point::max();
  std::thread thread_ GUARDED_BY(mutex_);
};

// Watches the calls made between construction and Finish (or destruction) on `socket` for
// `timeout`, or on `statement`, which is cancelled, when there is no socket (watching nothing when
// there is neither); or a login that begins now, while the process holds the sockets `before`,
// for the stop only (the driver bounds a login's own time).
class WatchedCall {
 public:
  WatchedCall(const std::optional<SocketId>& socket, std::chrono::milliseconds timeout)
      : WatchedCall(socket, SQL_NULL_HSTMT, timeout) {}
  WatchedCall(const std::optional<SocketId>& socket, SQLHSTMT statement,
              std::chrono::milliseconds timeout);
  explicit WatchedCall(std::vector<SocketId> before);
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

// The failure of a call that a watch ended after `timeout`: kTimeoutExpired, "<what>: [HYT00]
// the database did not answer within <timeout>", or, once the program is stopping, "... the
// program stopped waiting for the database".
base::Error NoAnswerError(const std::string& what, std::chrono::milliseconds timeout);

}  // namespace stores

#endif  // KAVRO_STORES_STATEMENT_WATCH_H_
