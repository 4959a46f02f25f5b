// The rotation window object: the rotation state, shared by all procedures as its members, and the
// procedures of a refresh pass. The procedures take what they work on from the members and leave
// their results there, so that each step of a pass can be followed through the state alone. How
// events reach the object (window, headless loop, tests) is not its business.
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
//   failure_scope.h   how far a failure reaches: the server, the pass, or the program
//
// Thread rule: an object belongs to the one thread that delivers its events; a pass runs to its
// end before the next event. It is not safe for concurrent use.
#ifndef KAVRO_ROTATOR_KAVRO_H_
#define KAVRO_ROTATOR_KAVRO_H_

#include <cstdint>
#include <exception>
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
  // Called when a pass has ended, with what it did (the service's status line): every server
  // visited, some of them perhaps failed.
  std::function<void(const PassCounts&)> pass_ended;
  // Called when a pass failed as a whole (failure_scope.h), before the failure goes on.
  std::function<void(const std::exception&)> pass_failed;
  stores::ConnectionOptions central;  // for the central database (DatabaseTimeout)
  // Called at the start of every pass, before anything is read, with this environment: the
  // program reads rotator.ini there, so that a change of the file applies at the next pass. A
  // base::Error out of it is the program's unusable configuration (a SettingsFailure).
  std::function<void(Environment&)> pass_begins;
};

// A server's period counts units of this many days (60.48 minutes).
inline constexpr double kPeriodUnit = 0.042;

// The due test of writesqls and writesqlsFTP: true when (clock - times) > period x kPeriodUnit,
// all in days; strictly greater, so a change made at this very moment is not due again. A Null
// period is never due.
bool IsDue(double clock, double times, const base::Value& period);

// The central database's connection string, from sqlip's address and password.
std::string CentralConnectionString(const base::Value& address, const base::Value& password);

// The SELECT of a server's row of serv (its name the one parameter), the first row of the name
// first.
std::string ServRowQuery(stores::Connection& connection);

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

  // One refresh pass over the catalogue. A failure confined to one server fails that server
  // only; RefreshAll throws only a PassFailure or a SettingsFailure (failure_scope.h), or what a
  // test's step hook throws.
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

  // The rotation state: the values the procedures pass one another instead of arguments, each
  // empty until first set. Nothing of it outlives the object.

  // The credential number last drawn; set by Writesreal and Writesftp.
  base::Value randnum;
  // servname of the server being visited; set by RefreshAll, and by Writesftp from its lookup.
  base::Value curname;
  // A folder or a file: servdizhi (RefreshAll); an FTP ServUDaemon.ini (Writesftp, GetSetting).
  base::Value curdir;
  // The catalogue's connection string; set by RefreshAll.
  base::Value localconn;
  // The SQL of the row set last opened, shared scratch; set by every procedure that opens one.
  base::Value sqltext;
  // The path of the streaming server's user file; set by Writesreal.
  base::Value userfile;
  // The account: serv's servencryptname (Publish) or the new FTP account's name (Writesftp).
  base::Value accountname;
  // The central database's connection string; set by Publish.
  base::Value centralconn;
  // The server's period in units of kPeriodUnit; set by RefreshAll, to 0 by a forced Publish.
  base::Value period;
  // A period or hours: timenum (RefreshAll), then the account's lifetime in hours (Writesftp).
  base::Value ftpperiod;
  // "no" when GetSetting's lookup found no row of curname, otherwise "yes"; set by GetSetting.
  base::Value lookupflag;
  // The new streaming password to publish; set by Writesreal.
  base::Value newpwd;
  // The new FTP account name to publish; set by Writesftp.
  base::Value newaccount;
  // 1 while a forced pass runs, then 0, empty before the first; set by Command1_Click.
  base::Value forceflag;
  // The central server's address, sqlip's sqlip; set by RefreshAll.
  base::Value centraladdr;
  // The central login's password (sqlip's sqlpwd), a secret never shown; set by RefreshAll.
  base::Value centralpwd;
  // The counting builds' tick counter, 16 bits; set by Form_Load and Timer1_Timer.
  base::Value tickcount;

 private:
  // A registration slot and the value the search found in it; number 0: none to write.
  struct Slot {
    int number = 0;
    std::string seen;
  };

  // writesqls or writesqlsFTP for the server the pass left in the state; a failure confined to
  // the server is told as its own, and the pass goes on.
  void VisitServer(bool streaming);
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
  // The sections of accounts of ours that the write of `registration` removes (ftp_account.h).
  std::vector<std::string> ExpiredSections(const platform::ProfileWrite& registration,
                                           double now_unix) const;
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
