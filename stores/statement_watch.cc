#include "stores/statement_watch.h"

#include <algorithm>
#include <utility>

namespace stores {

namespace {

void BreakNewSockets(const std::vector<SocketId>& before) {
  for (const SocketId& socket : OutgoingStreamSockets()) {
    if (std::find(before.begin(), before.end(), socket) == before.end()) BreakSocket(socket);
  }
}

}  // namespace

StatementWatch& StatementWatch::Process() {
  // Never destroyed: in a Windows DLL the static objects are destroyed at the process's exit,
  // after every other thread has been ended, and joining the watch's thread then never returns.
  // Its thread ends with the process.
  static StatementWatch* const watch = new StatementWatch;
  return *watch;
}

StatementWatch::~StatementWatch() {
  std::thread thread;
  {
    base::MutexLock lock(mutex_);
    ending_ = true;
    thread = std::move(thread_);
  }
  wake_.notify_all();
  if (thread.joinable()) thread.join();
}

uint64_t StatementWatch::Arm(const SocketId& socket, Clock::time_point deadline) {
  Entry entry;
  entry.socket = socket;
  entry.deadline = deadline;
  return Add(std::move(entry));
}

uint64_t StatementWatch::ArmCancel(SQLHSTMT statement, Clock::time_point deadline) {
  Entry entry;
  entry.statement = statement;
  entry.deadline = deadline;
  return Add(std::move(entry));
}

uint64_t StatementWatch::ArmLogin(std::vector<SocketId> before, Clock::time_point deadline) {
  Entry entry;
  entry.before = std::move(before);
  entry.deadline = deadline;
  return Add(std::move(entry));
}

uint64_t StatementWatch::Add(Entry entry) {
  bool earlier = false;
  uint64_t ticket = 0;
  {
    base::MutexLock lock(mutex_);
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    if (stopping_) entry.deadline = std::min(entry.deadline, Clock::now() + grace_);
    ticket = entry.ticket = next_ticket_++;
    earlier = entry.deadline < sleep_until_;
    if (earlier) sleep_until_ = entry.deadline;
    entries_.push_back(std::move(entry));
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
  *found = std::move(entries_.back());
  entries_.pop_back();
  return fired;
}

void StatementWatch::Stop(std::chrono::milliseconds grace) {
  {
    base::MutexLock lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    grace_ = grace;
    const Clock::time_point end = Clock::now() + grace;
    for (Entry& entry : entries_) entry.deadline = std::min(entry.deadline, end);
    sleep_until_ = std::min(sleep_until_, end);
  }
  wake_.notify_all();
}

bool StatementWatch::stopping() const {
  base::MutexLock lock(mutex_);
  return stopping_;
}

void StatementWatch::Run() {
  // With nothing to watch the thread first naps, so that the calls of a busy program, each
  // watched for a moment, do not wake it one by one; only an idle program lets it sleep for good.
  constexpr std::chrono::seconds kIdleNap{1};
  bool napped = false;
  base::MutexLock lock(mutex_);
  while (!ending_) {
    std::optional<Clock::time_point> next;
    const Clock::time_point now = Clock::now();
    for (Entry& entry : entries_) {
      if (entry.fired) continue;
      // Broken with the lock held: until its Disarm the call is still waiting on the socket,
      // so the descriptor (or the statement handle) still belongs to its connection.
      if (entry.deadline <= now) {
        if (entry.socket) {
          BreakSocket(*entry.socket);
        } else if (entry.statement != SQL_NULL_HSTMT) {
          SQLCancel(entry.statement);
        } else {
          BreakNewSockets(entry.before);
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

WatchedCall::WatchedCall(std::vector<SocketId> before)
    : deadline_(StatementWatch::Clock::time_point::max()) {
  ticket_ = StatementWatch::Process().ArmLogin(std::move(before), deadline_);
}

base::Error NoAnswerError(const std::string& what, std::chrono::milliseconds timeout) {
  if (StatementWatch::Process().stopping()) {
    return base::Error(base::kTimeoutExpired,
                       what + ": [HYT00] the program stopped waiting for the database");
  }
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(timeout).count();
  return base::Error(base::kTimeoutExpired, what + ": [HYT00] the database did not answer within " +
                                                std::to_string(seconds) + " s");
}

}  // namespace stores
