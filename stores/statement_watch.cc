#include "stores/statement_watch.h"

#include <algorithm>
#include <utility>

namespace stores {

StatementWatch& StatementWatch::Process() {
  static StatementWatch watch;
  return watch;
}

StatementWatch::~StatementWatch() {
  std::thread thread;
  {
    base::MutexLock lock(mutex_);
    stopping_ = true;
    thread = std::move(thread_);
  }
  wake_.notify_all();
  if (thread.joinable()) thread.join();
}

uint64_t StatementWatch::Arm(const SocketId& socket, Clock::time_point deadline) {
  return Add({0, socket, SQL_NULL_HSTMT, deadline, false});
}

uint64_t StatementWatch::ArmCancel(SQLHSTMT statement, Clock::time_point deadline) {
  return Add({0, std::nullopt, statement, deadline, false});
}

uint64_t StatementWatch::Add(Entry entry) {
  bool earlier = false;
  uint64_t ticket = 0;
  {
    base::MutexLock lock(mutex_);
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    ticket = next_ticket_++;
    entry.ticket = ticket;
    earlier = entry.deadline < sleep_until_;
    if (earlier) sleep_until_ = entry.deadline;
    entries_.push_back(entry);
  }
  if (earlier) wake_.notify_one();
  return ticket;
}

bool StatementWatch::Disarm(uint64_t ticket) {
  base::MutexLock lock(mutex_);
  const auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [&](const Entry& entry) { return entry.ticket == ticket; });
  if (found == entries_.end()) return false;
  const bool fired = found->fired;
  *found = entries_.back();
  entries_.pop_back();
  return fired;
}

void StatementWatch::Run() {
  // With nothing to watch the thread first naps, so that the calls of a busy program, each
  // watched for a moment, do not wake it one by one; only an idle program lets it sleep for good.
  constexpr std::chrono::seconds kIdleNap{1};
  bool napped = false;
  base::MutexLock lock(mutex_);
  while (!stopping_) {
    std::optional<Clock::time_point> next;
    const Clock::time_point now = Clock::now();
    for (Entry& entry : entries_) {
      if (entry.fired) continue;
      // Broken with the lock held: until its Disarm the call is still waiting on the socket,
      // so the descriptor (or the statement handle) still belongs to its connection.
      if (entry.deadline <= now) {
        if (entry.socket) {
          BreakSocket(*entry.socket);
        } else {
          SQLCancel(entry.statement);
        }
        entry.fired = true;
      } else if (!next || entry.deadline < *next) {
        next = entry.deadline;
      }
    }
    if (next) {
      napped = false;
      sleep_until_ = *next;
    } else if (!napped) {
      napped = true;
      sleep_until_ = now + kIdleNap;
    } else {
      sleep_until_ = Clock::time_point::max();
    }
    if (sleep_until_ == Clock::time_point::max()) {
      wake_.wait(mutex_);
    } else {
      wake_.wait_until(mutex_, sleep_until_);
    }
  }
}

WatchedCall::WatchedCall(const std::optional<SocketId>& socket, SQLHSTMT statement,
                         std::chrono::milliseconds timeout) {
  deadline_ = StatementWatch::Clock::now() + timeout;
  if (socket) {
    ticket_ = StatementWatch::Process().Arm(*socket, deadline_);
  } else if (statement != SQL_NULL_HSTMT) {
    ticket_ = StatementWatch::Process().ArmCancel(statement, deadline_);
  }
}

bool WatchedCall::Finish() {
  if (ticket_ != 0) fired_ = StatementWatch::Process().Disarm(std::exchange(ticket_, 0));
  return fired_;
}

}  // namespace stores
