// How far a failure in a refresh pass reaches. Most failures are confined to the server being
// renewed: its folder and files, the values its catalogue row and its serv row give, a statement
// on its serv row. The pass tells such a failure as that server's and goes on with the next one
// (kavro::RefreshAll), whatever its type. Two kinds reach further, each thrown as a type of its
// own so that no step between where it arises and where it is told can take it for a server's:
//
//   PassFailure      the pass as a whole cannot go on: the central database cannot be reached,
//                    refuses the login, was lost or does not answer; the catalogue's rows cannot
//                    be read. The program's loop tells it; the next tick tries again.
//   SettingsFailure  the program's own configuration is unusable: rotator.ini unreadable or
//                    invalid, servers.asp missing or unreadable, sqlip without a row. The
//                    program ends with status 1.
//
// Both keep the failure's number and description. Plain types and functions: safe from any
// thread.
#ifndef KAVRO_ROTATOR_FAILURE_SCOPE_H_
#define KAVRO_ROTATOR_FAILURE_SCOPE_H_

#include <cerrno>
#include <string>
#include <utility>

#include "base/error.h"
#include "stores/connection.h"

namespace rotator {

class PassFailure : public base::Error {
 public:
  explicit PassFailure(const base::Error& failure)
      : base::Error(failure.number(), failure.description()) {}
};

class SettingsFailure : public base::Error {
 public:
  explicit SettingsFailure(const base::Error& failure)
      : base::Error(failure.number(), failure.description()) {}
};

// Whether the program outlives `failure`, which its loop caught: only a PassFailure.
inline bool ProgramOutlives(const std::exception& failure) {
  return dynamic_cast<const PassFailure*>(&failure) != nullptr;
}

// Runs `step` and returns what it returns; a base::Error out of it goes on as `Failure` (one of
// the two above), with "`context`: " before its description (nothing when `context` is empty).
template <typename Failure, typename Step>
auto As(const std::string& context, Step&& step) -> decltype(step()) {
  try {
    return std::forward<Step>(step)();
  } catch (const base::Error& failure) {
    if (context.empty()) throw Failure(failure);
    throw Failure(base::Error(failure.number(), context + ": " + failure.description()));
  }
}

// The same for a step on the central database over `connection`: its failure is the pass's when
// it left the connection lost (the database's failure), and otherwise the server's (a statement
// on that server's row), which goes on as a base::Error.
template <typename Step>
auto OnCentral(const stores::Connection& connection, const std::string& context, Step&& step)
    -> decltype(step()) {
  try {
    return std::forward<Step>(step)();
  } catch (const base::Error& failure) {
    const base::Error told(failure.number(), context + ": " + failure.description());
    if (connection.lost()) throw PassFailure(told);
    throw told;
  }
}

// A server's folder lock that was not granted (folder_lock.h): the server's failure, except when
// the program stopped waiting for it because it is stopping (ECANCELED), which ends the pass
// there, as a stop during a database wait does.
[[noreturn]] inline void FailToLock(const std::string& server, const base::Error& failure) {
  const base::Error told(failure.number(), server + ": " + failure.description());
  if (failure.number() == ECANCELED) throw PassFailure(told);
  throw told;
}

}  // namespace rotator

#endif  // KAVRO_ROTATOR_FAILURE_SCOPE_H_
