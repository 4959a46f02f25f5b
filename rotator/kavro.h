// The rotation window object: the rotation state, shared by all procedures as its members, and the
// procedures of a refresh pass. The procedures take no arguments and leave their results in the
// members, so that each step of a pass can be followed through the state alone. How events reach
// the object (window, headless loop, tests) is not its business.
//
// Where each procedure lives:
//   kavro.cc          the events (Form_Load, Timer1_Timer, Command1_Click, NTService1_Event),
//                     RefreshAll (the pass over the catalogue) and NewCredentialNumber
//   publication.cc    writesqls, writesqlsFTP: the due check (IsDue) and the update of the serv
//                     row
//   user_file.cc      Writesreal: the streaming server's user file
//   ftp_account.cc    Writesftp, GetSetting, SaveSetting: the FTP account in ServUDaemon.ini
//   pass_log.cc       the lines a pass writes for the operator
//   server_values.cc  the checks of the values a pass reads, and how its failures are told
//
// Thread rule: an object belongs to the one thread that delivers its events; a pass runs to its
// end before the next event. It is not safe for concurrent use.
#ifndef KAVRO_ROTATOR_KAVRO_H_
#define KAVRO_ROTATOR_KAVRO_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/value.h"
#include "platform/clock.h"
#include "platform/files/profile.h"
#include "rotator/builds.h"
#include "rotator/pass_log.h"
#include "rotator/user_file.h"
#include "stores/connection.h"

namespace rotator {

// The points in the renewal of one server at which a pass can be stopped, as a crash there would
// stop it.
enum class PassStep {
  kSlotChosen,     // FTP: the registration slot chosen, nothing written yet
  kServerWritten,  // the user file or the account's entries written, serv not yet changed
  kServRowSet,     // the serv row's new values set, not yet stored
  kServRowStored,  // the serv row stored
};

// What the object takes from its surroundings; tests put in a fixed clock and number source.
struct Environment {
  std::string program_folder;                  // holds servers.asp and rotator.ini
  platform::Clock clock;                       // local clock; LocalNow when empty
  std::function<int64_t()> credential_number;  // platform::NewCredentialNumber when empty
  // Called at each PassStep; what it throws stops the pass there. For tests that show what a
  // crash at that point leaves; empty in the programs.
  std::function<void(PassStep)> step;
  // Where the pass log goes (pass_log.h); empty: nowhere.
  LogSink log;
  // Called when a pass has ended well, with what it did (the service's status line).
  std::function<void(const PassCounts&)> pass_ended;
  stores::ConnectionOptions central;  // for the central database (DatabaseTimeout)
};

// A server's period counts units of this many days (60.48 minutes).
inline constexpr double kPeriodUnit = 0.042;

// The due test of writesqls and writesqlsFTP: true when (clock - times) > period x kPeriodUnit,
// all in days; strictly greater, so a change made at this very moment is not due again. A Null
// period is never due.
bool IsDue(double clock, double times, const base::Value& period);

// NOLINTNEXTLINE(readability-identifier-naming): the window object's own name.
class kavro {
 public:
  kavro(const Build& build, Environment environment);
  virtual ~kavro() = default;
  kavro(const kavro&) = delete;
  kavro& operator=(const kavro&) = delete;

  // Events.
  void Form_Load();
  void Timer1_Timer();
  void Command1_Click();
  void NTService1_Event();  // the service-host event (service build)

  // One refresh pass over the catalogue.
  virtual void RefreshAll();
  // Due check and publication for the streaming / FTP server the pass left in the state.
  void writesqls();
  void writesqlsFTP();
  // The writers. They report whether they wrote a fresh credential: a writer that wrote
  // nothing leaves nothing to publish.
  bool Writesreal();
  bool Writesftp();
  // Key read and write of the FTP server's file that `curdir` names (GetSetting sets it). Names
  // and values are bytes in the ANSI code page, as the file holds them.
  std::string GetSetting(const std::string& section, const std::string& key_name);
  // Writes the entries as one replacement of the file; a failed write is a failure of the pass.
  void SaveSetting(const std::vector<platform::ProfileWrite>& entries);
  double NewCredentialNumber();

  const Build& build() const { return build_; }

  // The rotation state.
  base::Value randnum;
  base::Value curname;
  base::Value curdir;
  base::Value localconn;
  base::Value sqltext;
  base::Value userfile;
  base::Value accountname;
  base::Value centralconn;
  base::Value period;
  base::Value ftpperiod;
  base::Value lookupflag;
  base::Value newpwd;
  base::Value newaccount;
  base::Value forceflag;
  base::Value centraladdr;
  base::Value centralpwd;
  base::Value tickcount;

 private:
  // A registration slot and the value the search found in it; number 0: none to write.
  struct Slot {
    int number = 0;
    std::string seen;
  };

  // The steps writesqls and writesqlsFTP share.
  void Publish(bool streaming);
  // The streaming server `curname` in the catalogue, the first row of its name; nullopt when the
  // catalogue has none. `server` names it in failures.
  std::optional<StreamingServer> FindStreamingServer(const std::string& server);
  // The user file of that row for `accountname`; fails for a folder or name that cannot be used.
  std::string UserFilePath(const StreamingServer& row, const std::string& server) const;
  // Whether the streaming server's user file holds the password `published`.
  bool UserFileHoldsPublished(const base::Value& published);
  Slot FindSlot(const std::string& account, double now_unix);
  // How failures of the catalogue's reads for `server` are told.
  std::string CatalogueContext(const std::string& server) const;
  void Step(PassStep step) const;
  double Now() const { return environment_.clock(); }

  const Build& build_;
  Environment environment_;
  PassLog pass_log_;
  // Why the writer that just returned false wrote nothing.
  ServerOutcome writer_skipped_ = ServerOutcome::kNotInCatalogue;
  // The registration slot the FTP writer just used.
  int written_slot_ = 0;
};

}  // namespace rotator

#endif  // KAVRO_ROTATOR_KAVRO_H_
