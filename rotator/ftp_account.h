// The FTP server's account entries: what one generated account adds to ServUDaemon.ini, and
// when it expires.
#ifndef KAVRO_ROTATOR_FTP_ACCOUNT_H_
#define KAVRO_ROTATOR_FTP_ACCOUNT_H_

#include <string>
#include <vector>

#include "platform/profile.h"
#include "base/value.h"

namespace rotator {

// Registration slots of section "Domain1": User1 .. User2000.
inline constexpr int kLastSlot = 2000;
// What a key read gives for an absent key, section or file: the slot is free.
inline constexpr const char* kFreeSlot = "unknown value";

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

// Unix seconds at the start of the local minute `hour`:`minute` of date `today` (a date serial),
// reading the local clock as UTC+8, plus `lifetime_hours`. Fails for a Null lifetime.
double AccountExpiry(double today, int hour, int minute, const base::Value& lifetime_hours);

// The ten entries of the account, in the order the FTP server is given them: the registration
// in "Domain1" first, then the account's own section.
std::vector<platform::ProfileWrite> AccountEntries(const FtpAccount& account);

}  // namespace rotator

#endif  // KAVRO_ROTATOR_FTP_ACCOUNT_H_
