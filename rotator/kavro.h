// The rotation window object: the rotation state, shared by all procedures as its members, and the
// procedures of a refresh pass. The procedures take no arguments and leave their results in the
// members, so that each step of a pass can be followed through the state alone. How events reach
// the object (window, headless loop, tests) is not its business. The object is used by one
// thread, the one that delivers its events.
#ifndef KAVRO_ROTATOR_KAVRO_H_
#define KAVRO_ROTATOR_KAVRO_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/value.h"
#include "platform/clock.h"
#include "platform/profile.h"
#include "rotator/builds.h"
#include "stores/connection.h"

namespace rotator {

// What the object takes from its surroundings; tests put in a fixed clock and number source.
struct Environment {
  std::string program_folder;                  // holds servers.asp and rotator.ini
  platform::Clock clock;                       // local clock; LocalNow when empty
  std::function<int64_t()> credential_number;  // platform::NewCredentialNumber when empty
  stores::ConnectionOptions central;           // for the central database (DatabaseTimeout)
};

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
  // Key read and write of the FTP server's file that `curdir` names (GetSetting sets it).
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
  // The steps writesqls and writesqlsFTP share.
  void Publish(bool streaming);
  double Now() const { return environment_.clock(); }

  const Build& build_;
  Environment environment_;
};

}  // namespace rotator

#endif  // KAVRO_ROTATOR_KAVRO_H_
