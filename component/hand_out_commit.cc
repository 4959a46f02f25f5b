#include "component/hand_out_commit.h"

#include <algorithm>
#include <chrono>

#include "base/error.h"
#include "stores/row_set.h"

namespace component {
namespace {

using Clock = std::chrono::steady_clock;

// Whether the log row of `mark` is there, learned on a fresh connection once the transaction
// that wrote it is over; throws when that cannot be learned by `deadline`.
bool Committed(const HandOutMark& mark, const std::string& connection_string,
               stores::ConnectionOptions options, Clock::time_point deadline) {
  // Half the time left for each wait: the login, and the first call that gets no answer, which
  // ends the attempt.
  const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - Clock::now());
  options.timeout = std::max(std::chrono::seconds(1), left / 2);
  stores::Connection fresh(connection_string, options);
  if (!stores::EndSession(fresh, mark.session, deadline)) {
    throw base::Error(base::kTimeoutExpired, "the transaction that wrote it did not end in time");
  }
  stores::RowSet row(fresh, "SELECT id FROM log WHERE id = ?", {mark.log_id},
                     stores::CursorKind::kStatic, stores::LockKind::kReadOnly);
  const bool found = !row.Eof();
  row.Close();
  fresh.Close();
  return found;
}

}  // namespace

void CommitHandOut(stores::Connection& connection, stores::Transaction& transaction,
                   const std::optional<HandOutMark>& mark, const std::string& connection_string,
                   const stores::ConnectionOptions& options) {
  const Clock::time_point start = Clock::now();
  try {
    transaction.Commit();
    return;
  } catch (const base::Error& failure) {
    if (!mark || !stores::AnswerLost(connection)) throw;
    connection.Close();
    bool committed = false;
    try {
      committed = Committed(*mark, connection_string, options, start + 2 * options.timeout);
    } catch (const base::Error& unknown) {
      throw base::Error(failure.number(),
                        failure.description() +
                            "; whether it took effect is not known: " + unknown.description());
    }
    if (committed) return;
    throw base::Error(failure.number(),
                      failure.description() + "; it was ended before it took effect");
  }
}

}  // namespace component
