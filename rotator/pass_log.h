// What a pass tells the operator: one line for every server it renewed, left alone or failed, and
// one line when it ends, with the counts and how long it took. A line names the program, the
// server (its catalogue name) and its kind, and what happened; never a password, the password
// hash, an account name or a connection string. The lines go to the sink the program gives
// (standard error, filtered by the LogLevel setting). A server's failure is its error line,
// "<program>: error <number>: <server>: <what is wrong>"; a failure of the whole pass is told by
// the program's loop instead.
//
// A warning or a failure that comes again unchanged, pass after pass (a server without its serv
// row, a folder the program may not write), is written when it begins, once an hour while it
// lasts, and once when a whole pass has gone by without it (platform/loop/repeat_filter.h).
//
// Thread rule: a PassLog belongs to the window object and its one thread.
#ifndef KAVRO_ROTATOR_PASS_LOG_H_
#define KAVRO_ROTATOR_PASS_LOG_H_

#include <chrono>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "base/value.h"
#include "platform/loop/log.h"
#include "platform/loop/repeat_filter.h"

namespace rotator {

// Where the lines go: a priority and the line, without its line break.
using LogSink = std::function<void(platform::Priority, const std::string&)>;

// What happened to one server in a pass.
enum class ServerOutcome {
  kRenewed,         // new credentials written and published
  kNotDue,          // its period has not passed, and its credentials work
  kNoServRow,       // the central table serv has no row of its name
  kNotInCatalogue,  // the catalogue lost it during the pass: nothing to write
  kNameTaken,       // the new account's name is registered already: drawn again next pass
};

struct PassCounts {
  int renewed = 0;
  int not_due = 0;
  int no_serv_row = 0;
  int not_in_catalogue = 0;
  int name_taken = 0;
  // Servers that failed by a failure confined to them: nothing written or published for them.
  int failed = 0;
  std::vector<std::string> failed_servers;  // "streaming server real1", in pass order
  double seconds = 0;
};

// "12 renewed, 88 not due, 0.4 s", naming the other outcomes only where they happened.
std::string CountsText(const PassCounts& counts);

// The service manager's status line of a pass that ended: the counts, and the servers that
// failed ("...; failed: streaming server real1, FTP server ftp2"), the first few of them.
std::string StatusText(const PassCounts& counts);

class PassLog {
 public:
  // `repeats` decides which repeated warnings and failures are written.
  PassLog(std::string program, LogSink sink,
          platform::RepeatFilter repeats = platform::RepeatFilter());

  void Begin();
  // `slot` is the FTP account's registration slot (0: none to tell).
  void Server(bool streaming, const base::Value& name, ServerOutcome outcome, int slot = 0);
  // The server failed with `failure`: its error line, naming it.
  void ServerFailed(bool streaming, const base::Value& name, const std::exception& failure);
  // Writes the pass's summary line and returns its counts.
  PassCounts End();

 private:
  void Write(platform::Priority priority, const std::string& text);

  std::string program_;
  LogSink sink_;
  platform::RepeatFilter repeats_;
  PassCounts counts_;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace rotator

#endif  // KAVRO_ROTATOR_PASS_LOG_H_
