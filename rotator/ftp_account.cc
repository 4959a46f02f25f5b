// Writesftp, GetSetting and SaveSetting: a new account in the FTP server's ServUDaemon.ini.
#include "rotator/ftp_account.h"

#include <cerrno>

#include "rotator/kavro.h"
#include "rotator/settings.h"
#include "stores/connection.h"
#include "base/datetime.h"
#include "base/error.h"
#include "stores/row_set.h"

namespace rotator {

namespace {

// 2004-04-11 as a date serial, and the Unix time of the local midnight that follows it (UTC+8).
constexpr double kExpiryBaseDate = 38088;
constexpr double kExpiryBaseSeconds = 1081699200;
// Accounts of the service build live this many hours whatever the server's period.
constexpr int kServiceLifetimeHours = 3;

double NumberThroughText(const base::Value& value) {
  return base::Value(value.AsText()).AsNumber();
}

}  // namespace

double AccountExpiry(double today, int hour, int minute, const base::Value& lifetime_hours) {
  const double days = NumberThroughText(base::Value(today - kExpiryBaseDate));
  const double lifetime = NumberThroughText(lifetime_hours);
  return (days - 1) * 3600 * 24 + kExpiryBaseSeconds + (hour * 60.0 + minute) * 60 +
         lifetime * 3600;
}

std::vector<platform::ProfileWrite> AccountEntries(const FtpAccount& account) {
  const std::string expiry = base::NumberText(account.expiry);
  const std::string section = "USER=" + account.name + "|1";
  return {
      {"Domain1", "User" + std::to_string(account.slot), account.name + "|1|" + expiry},
      {section, "Password", account.password_hash},
      {section, "HomeDir", account.homedir},
      {section, "RelPaths", "1"},
      {section, "Expire", expiry},
      {section, "MaxUsersLoginPerIP", account.max_users_login_per_ip},
      {section, "SpeedLimitDown", base::NumberText(account.speed_limit_down)},
      {section, "TimeOut", account.timeout},
      {section, "MaxNrUsers", account.max_nr_users},
      {section, "Access1", account.homedir + "|RP"},
  };
}

bool kavro::Writesftp() {
  stores::Connection connection(localconn.AsText());
  sqltext = "SELECT * FROM serv_u WHERE servname = ?";
  stores::RowSet rows(connection, sqltext.AsText(), {curname}, stores::CursorKind::kKeyset,
                      stores::LockKind::kReadOnly);
  if (rows.RowCount() == 0) return false;

  FtpAccount account;
  curname = rows.Field("servname");
  curdir = rows.Field("servdizhi");
  const base::Value shudu = rows.Field("shudu");
  const base::Value ip = rows.Field("ip");
  const base::Value homedir = rows.Field("homedir");
  const base::Value timeout = rows.Field("timeout");
  ftpperiod = build_.service ? base::Value(kServiceLifetimeHours)
                             : base::Add(rows.Field("timenum"), base::Value(2));
  const base::Value maxnrusers = rows.Field("maxnrusers");
  rows.Field("SessionTimeOut");  // part of the row the writer expects, though never written
  curdir = base::Join({curdir, "/ServUDaemon.ini"});

  // The date, the hour and the minute are each read from the clock by themselves.
  const base::DateParts date = base::PartsFromSerial(Now());
  const double today = base::SerialFromParts({date.year, date.month, date.day});
  const int hour = base::PartsFromSerial(Now()).hour;
  const int minute = base::PartsFromSerial(Now()).minute;
  account.expiry = AccountExpiry(today, hour, minute, ftpperiod);
  account.speed_limit_down = NumberThroughText(shudu) * 1024;
  account.password_hash = ReadFtpPasswordHash(SettingsPath(environment_.program_folder));

  randnum = NewCredentialNumber();
  newaccount = base::Join({"kavro", randnum});
  accountname = newaccount;
  account.name = accountname.AsText();

  // The first free slot; nothing is written when the catalogue loses the server meanwhile or
  // the name is registered already.
  const std::string registered = account.name + "|1|";
  for (int n = 1; n <= kLastSlot; ++n) {
    const std::string value = GetSetting("Domain1", "User" + std::to_string(n));
    if (base::Equal(lookupflag, base::Value("no"))) return false;
    account.slot = n;
    if (value.compare(0, registered.size(), registered) == 0) return false;
    if (value == kFreeSlot) break;
  }

  account.homedir = homedir.AsText();
  account.max_users_login_per_ip = ip.AsText();
  account.timeout = timeout.AsText();
  account.max_nr_users = maxnrusers.AsText();
  SaveSetting(AccountEntries(account));
  rows.Close();
  connection.Close();
  return true;
}

std::string kavro::GetSetting(const std::string& section, const std::string& key_name) {
  stores::Connection connection(localconn.AsText());
  sqltext = "SELECT * FROM serv_u WHERE servname = ?";
  stores::RowSet rows(connection, sqltext.AsText(), {curname}, stores::CursorKind::kKeyset,
                      stores::LockKind::kReadOnly);
  if (rows.RowCount() == 0) {
    lookupflag = "no";
    return "";
  }
  lookupflag = "yes";
  curdir = base::Join({rows.Field("servdizhi"), "/ServUDaemon.ini"});
  std::string value = platform::GetProfileText(section, key_name, kFreeSlot, curdir.AsText(), 255);
  rows.Close();
  connection.Close();
  return value;
}

void kavro::SaveSetting(const std::vector<platform::ProfileWrite>& entries) {
  const std::string file = curdir.AsText();
  errno = 0;
  if (platform::WriteProfileBatchText(entries, file) == 0) {
    const int number = errno != 0 ? errno : EIO;
    throw base::SystemError("cannot write " + file, number);
  }
}

}  // namespace rotator
