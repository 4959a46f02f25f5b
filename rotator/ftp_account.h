// The FTP server's account entries: what one generated account adds to ServUDaemon.ini, when it
// expires, which registrations a full file may give up, and which sections of accounts of ours
// a write removes, so that the file stays bounded.
// Plain functions of their arguments (AccountExpiry also of the host's zone): safe from any
// thread.
#ifndef KAVRO_ROTATOR_FTP_ACCOUNT_H_
#define KAVRO_ROTATOR_FTP_ACCOUNT_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/value.h"
#include "platform/files/profile.h"

namespace rotator {

// Registration slots of section "Domain1": User1 .. User2000.
inline constexpr int kLastSlot = 2000;
// What a key read gives for an absent key, section or file: the slot is free.
inline constexpr const char* kFreeSlot = "unknown value";

// One account, its texts as bytes in the ANSI code page.
struct FtpAccount {
  int slot = 1;
  std::string name;           // "kavro" + ten digits
  std::string password_hash;  // the FtpPasswordHash setting, written unchanged
  double expiry = 0;          // Unix seconds
  std::string homedir;
  std::string max_users_login_per_ip;
  double speed_limit_down = 0;
  std::string timeout;
  std::string max_nr_users;
};

// Unix seconds at the start of the local minute of `now` (a local date-time serial), by the
// host's zone, plus `lifetime_hours`: the FTP server compares the expiry with the real clock,
// whatever zone the site keeps. Fails for a Null lifetime.
double AccountExpiry(double now, const base::Value& lifetime_hours);

// Whether the registration `value` ("<account>|1|<expiry>") is of an account that expired
// before `now_unix`: its third field is a positive whole number of Unix seconds below it. An
// expiry of 0, an empty one or anything but digits is an account that never expires.
bool RegistrationExpired(const std::string& value, double now_unix);

// Whether an Expire text (an account section's, or a registration's third field) is a positive
// whole number of Unix seconds before `now_unix`. Anything else never expires.
bool ExpiryPassed(std::string_view expire, double now_unix);

// The ten entries of the account, in the order the FTP server is given them: the registration
// in "Domain1" first, then the account's own section.
std::vector<platform::ProfileWrite> AccountEntries(const FtpAccount& account);

// A section of ServUDaemon.ini as the pruning sees it.
struct AccountSection {
  std::string name;    // "USER=kavro1234567890|1"
  std::string expire;  // its Expire entry, as the file holds it
};

// The sections that a write removes along with what it writes: those of accounts this system
// made (named exactly "USER=kavro" + ten digits + "|1"), expired by their own Expire
// (ExpiryPassed), and named by none of `registrations`, the values of section "Domain1" as the
// write leaves them ("<account>|1|<expiry>"; account names compare without regard to case, as
// the FTP server's). A reused slot's former account thus goes once it has expired; every other
// section stays, foreign ones and any a registration names.
std::vector<std::string> SectionsToRemove(const std::vector<AccountSection>& sections,
                                          const std::vector<std::string>& registrations,
                                          double now_unix);

}  // namespace rotator

#endif  // KAVRO_ROTATOR_FTP_ACCOUNT_H_
