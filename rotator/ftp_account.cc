// Writesftp, GetSetting and SaveSetting: a new account in the FTP server's ServUDaemon.ini.
#include "rotator/ftp_account.h"

#include <optional>
#include <set>
#include <string_view>

#include "base/datetime.h"
#include "base/error.h"
#include "base/text.h"
#include "platform/clock.h"
#include "platform/files/codepage.h"
#include "platform/files/file_path.h"
#include "platform/files/folder_lock.h"
#include "rotator/failure_scope.h"
#include "rotator/kavro.h"
#include "rotator/server_values.h"
#include "rotator/settings.h"
#include "stores/connection.h"
#include "stores/row_set.h"

namespace rotator {

namespace {

// Accounts of the service build live this many hours whatever the server's period.
constexpr int kServiceLifetimeHours = 3;
// Digits of the largest expiry read as one; longer runs lie beyond any clock.
constexpr size_t kMostExpiryDigits = 15;

// The FTP server's file that `curdir` names (servdizhi + "/ServUDaemon.ini"): the folder is the
// operator's, links and all; the file in it is the FTP server's, whose users may change it.
platform::FileBelow ServerIni(const base::Value& curdir) {
  const std::string path = curdir.AsText();
  return {platform::FolderOfPath(path), platform::NameOfPath(path), ""};
}

double NumberThroughText(const base::Value& value) {
  return base::Value(value.AsText()).AsNumber();
}

// The account of a section this system writes, "USER=kavro<ten digits>|1"; nullopt for any other
// section.
std::optional<std::string> OurAccountOf(std::string_view section) {
  constexpr std::string_view kBefore = "USER=";
  constexpr std::string_view kPrefix = "kavro";
  constexpr std::string_view kAfter = "|1";
  constexpr size_t kDigits = 10;
  if (section.size() != kBefore.size() + kPrefix.size() + kDigits + kAfter.size() ||
      section.substr(0, kBefore.size()) != kBefore ||
      section.substr(kBefore.size(), kPrefix.size()) != kPrefix ||
      section.substr(section.size() - kAfter.size()) != kAfter) {
    return std::nullopt;
  }
  const std::string_view digits = section.substr(kBefore.size() + kPrefix.size(), kDigits);
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return std::string(section.substr(kBefore.size(), kPrefix.size() + kDigits));
}

// The names a profile list gives (a null section lists the sections, a null key a section's
// keys), read with room enough for all of them.
std::vector<std::string> ProfileNames(const char* section, const platform::FileBelow& file) {
  std::vector<char> buffer(size_t{64} * 1024);
  unsigned long count = 0;
  for (;;) {
    const auto size = static_cast<unsigned long>(buffer.size());
    count = platform::GetPrivateProfileStringA(section, nullptr, "", buffer.data(), size, file);
    if (count + 2 < size) break;  // a list cut short comes back as size - 2
    buffer.resize(buffer.size() * 4);
  }
  std::vector<std::string> names;
  for (size_t begin = 0; begin < count;) {
    const size_t end = std::string_view(buffer.data(), count).find('\0', begin);
    names.emplace_back(buffer.data() + begin,
                       (end == std::string_view::npos ? count : end) - begin);
    begin = end == std::string_view::npos ? count : end + 1;
  }
  return names;
}

}  // namespace

double AccountExpiry(double now, const base::Value& lifetime_hours) {
  const double lifetime = NumberThroughText(lifetime_hours);
  base::DateParts minute = base::PartsFromSerial(now);
  minute.second = 0;
  minute.millisecond = 0;
  return platform::UnixSecondsOfLocal(base::SerialFromParts(minute)) + lifetime * 3600;
}

bool ExpiryPassed(std::string_view expire, double now_unix) {
  if (expire.empty() || expire.size() > kMostExpiryDigits) return false;
  double seconds = 0;
  for (const char c : expire) {
    if (c < '0' || c > '9') return false;
    seconds = seconds * 10 + (c - '0');
  }
  return seconds > 0 && seconds < now_unix;
}

bool RegistrationExpired(const std::string& value, double now_unix) {
  const size_t first = value.find('|');
  const size_t second = first == std::string::npos ? first : value.find('|', first + 1);
  if (second == std::string::npos) return false;
  const size_t end = value.find('|', second + 1);
  return ExpiryPassed(
      std::string_view(value).substr(second + 1, end == std::string::npos ? end : end - second - 1),
      now_unix);
}

std::vector<std::string> SectionsToRemove(const std::vector<AccountSection>& sections,
                                          const std::vector<std::string>& registrations,
                                          double now_unix) {
  std::set<std::string> named;
  for (const std::string& registration : registrations) {
    named.insert(base::AsciiLower(registration.substr(0, registration.find('|'))));
  }
  std::vector<std::string> removed;
  for (const AccountSection& section : sections) {
    const std::optional<std::string> account = OurAccountOf(section.name);
    if (account && ExpiryPassed(section.expire, now_unix) &&
        named.count(base::AsciiLower(*account)) == 0) {
      removed.push_back(section.name);
    }
  }
  return removed;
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
  const std::string server = ServerLabel(/*streaming=*/false, curname);
  const std::string catalogue = CatalogueContext(server);
  stores::Connection connection =
      As<PassFailure>(catalogue, [&] { return stores::Connection(localconn.AsText()); });
  sqltext = "SELECT * FROM serv_u WHERE servname = ?";
  stores::RowSet rows = As<PassFailure>(catalogue, [&] {
    return stores::RowSet(connection, sqltext.AsText(), {curname}, stores::CursorKind::kKeyset,
                          stores::LockKind::kReadOnly);
  });
  if (rows.RowCount() == 0) {
    writer_skipped_ = ServerOutcome::kNotInCatalogue;
    return false;
  }

  // Every value is checked before anything is written, so that a bad one leaves the file as it
  // was.
  auto field = [&](const char* name) {
    return WithContext(catalogue, [&] { return rows.Field(name); });
  };
  auto column = [&](const char* name) { return Column{server, "serv_u", name}; };
  curname = field("servname");
  curdir = Folder(field("servdizhi"), column("servdizhi"));
  const double speed_limit_down = SpeedLimitDown(field("shudu"), column("shudu"));
  const base::Value ip = Number(field("ip"), column("ip"), false);
  const std::string homedir =
      LineText(RequiredText(field("homedir"), column("homedir")), column("homedir"));
  const base::Value timeout = Number(field("timeout"), column("timeout"), false);
  ftpperiod = build_.service ? base::Value(kServiceLifetimeHours)
                             : base::Add(WholeNumber(field("timenum"), column("timenum"), false),
                                         base::Value(2));
  const base::Value maxnrusers = Number(field("maxnrusers"), column("maxnrusers"), false);
  field("SessionTimeOut");  // part of the row the writer expects, though never written
  curdir = base::Join({curdir, std::string(platform::kPathSeparator) + "ServUDaemon.ini"});

  // One reading of the clock for the expiry and for the registrations that have run out.
  const double now = Now();
  FtpAccount account;
  account.expiry = AccountExpiry(now, ftpperiod);
  account.speed_limit_down = speed_limit_down;
  // The setting is the program's, not the server's: a bad one ends the program.
  account.password_hash = As<SettingsFailure>(
      "", [&] { return ReadFtpPasswordHash(SettingsPath(environment_.program_folder)); });
  account.homedir =
      WithContext(Describe(column("homedir")), [&] { return platform::ToAnsi(homedir); });
  account.max_users_login_per_ip = ip.ToText();
  account.timeout = timeout.ToText();
  account.max_nr_users = maxnrusers.ToText();

  randnum = NewCredentialNumber();
  newaccount = base::Join({"kavro", randnum});
  accountname = newaccount;
  account.name = accountname.AsText();

  // The search and its write hold the lock of the file's folder, so that another writer of ours
  // (a second rotation build on the site) can neither take the chosen slot nor be overwritten.
  const double now_unix = platform::UnixSecondsOfLocal(now);
  for (;;) {
    const std::string file = curdir.AsText();
    const platform::FolderLock lock(ServerIni(curdir), environment_.folder_lock_patience);
    if (lock.failure()) FailToLock(server, *lock.failure());
    const Slot slot = FindSlot(account.name, now_unix);
    if (slot.number == 0) {
      writer_skipped_ = base::Equal(lookupflag, base::Value("no")) ? ServerOutcome::kNotInCatalogue
                                                                   : ServerOutcome::kNameTaken;
      return false;
    }
    if (curdir.AsText() != file) continue;  // the catalogue moved the server: search its new file
    Step(PassStep::kSlotChosen);
    // A writer that does not take the lock (the FTP server itself) may have used the slot
    // meanwhile: then the search starts again. The search has just found the server in the
    // catalogue and its file: only the file is read again.
    if (SlotValue(ServerIni(curdir), slot.number) != slot.seen) continue;
    account.slot = slot.number;
    std::vector<platform::ProfileWrite> writes = AccountEntries(account);
    for (std::string& section : ExpiredSections(writes.front(), now_unix)) {
      writes.push_back({std::move(section), std::nullopt, std::nullopt});
    }
    SaveSetting(writes);
    written_slot_ = slot.number;
    rows.Close();
    connection.Close();
    return true;
  }
}

// The sections of the file `curdir` names that the write of `registration` (the new account's
// entry in Domain1) is to remove: the file is read as the write will leave Domain1.
std::vector<std::string> kavro::ExpiredSections(const platform::ProfileWrite& registration,
                                                double now_unix) const {
  const platform::FileBelow file = ServerIni(curdir);
  auto value = [&](const char* section, const std::string& key) {
    char buffer[255];
    const unsigned long count =
        platform::GetPrivateProfileStringA(section, key.c_str(), "", buffer, sizeof buffer, file);
    return std::string(buffer, count);
  };
  std::vector<std::string> registrations{*registration.value};
  for (const std::string& key : ProfileNames("Domain1", file)) {
    if (!base::EqualNoCase(key, *registration.key)) registrations.push_back(value("Domain1", key));
  }
  std::vector<AccountSection> sections;
  for (std::string& name : ProfileNames(nullptr, file)) {
    if (!OurAccountOf(name)) continue;  // foreign: never removed, so never read
    std::string expire = value(name.c_str(), "Expire");
    sections.push_back({std::move(name), std::move(expire)});
  }
  return SectionsToRemove(sections, registrations, now_unix);
}

// The first free slot. Nothing is written when the catalogue loses the server meanwhile or the
// name is registered already. With every slot taken, the first registration that has expired
// makes room (its account's section stays), and only without one the last slot.
kavro::Slot kavro::FindSlot(const std::string& account, double now_unix) {
  const std::string registered = account + "|1|";
  Slot expired;
  std::string value;
  for (int n = 1; n <= kLastSlot; ++n) {
    value = GetSetting("Domain1", "User" + std::to_string(n));
    if (base::Equal(lookupflag, base::Value("no"))) return {};
    if (value.compare(0, registered.size(), registered) == 0) return {};
    if (value == kFreeSlot) return {n, value};
    if (expired.number == 0 && RegistrationExpired(value, now_unix)) expired = {n, value};
  }
  if (expired.number != 0) return expired;
  return {kLastSlot, value};
}

// The value of registration slot `number` in `file`, read as GetSetting reads it: below the
// server's folder without following a link, so that what stands in the file's way fails the write
// instead of sending the search round again.
std::string kavro::SlotValue(const platform::FileBelow& file, int number) {
  char buffer[255];
  const unsigned long count = platform::GetPrivateProfileStringA(
      "Domain1", ("User" + std::to_string(number)).c_str(), kFreeSlot, buffer, sizeof buffer, file);
  return std::string(buffer, count);
}

// The value comes back as the bytes the file holds, unconverted: the search compares it with
// ASCII texts only, and a registration in bytes the code page does not allow (another program's,
// or made by hand) is then simply a taken slot. Of the server's row only the folder is needed:
// the fewer columns, the less the driver has to describe and copy on every slot read.
std::string kavro::GetSetting(const std::string& section, const std::string& key_name) {
  const std::string server = ServerLabel(/*streaming=*/false, curname);
  const std::string catalogue = CatalogueContext(server);
  stores::Connection connection =
      As<PassFailure>(catalogue, [&] { return stores::Connection(localconn.AsText()); });
  sqltext = "SELECT servdizhi FROM serv_u WHERE servname = ?";
  stores::RowSet rows = As<PassFailure>(catalogue, [&] {
    return stores::RowSet(connection, sqltext.AsText(), {curname}, stores::CursorKind::kKeyset,
                          stores::LockKind::kReadOnly);
  });
  if (rows.RowCount() == 0) {
    lookupflag = "no";
    return "";
  }
  lookupflag = "yes";
  const base::Value servdizhi = WithContext(catalogue, [&] { return rows.Field("servdizhi"); });
  curdir = Folder(servdizhi, Column{server, "serv_u", "servdizhi"}) + platform::kPathSeparator +
           "ServUDaemon.ini";
  char buffer[255];
  const unsigned long count = platform::GetPrivateProfileStringA(
      section.c_str(), key_name.c_str(), kFreeSlot, buffer, sizeof buffer, ServerIni(curdir));
  rows.Close();
  connection.Close();
  return std::string(buffer, count);
}

void kavro::SaveSetting(const std::vector<platform::ProfileWrite>& entries) {
  if (platform::WritePrivateProfileBatchA(entries, ServerIni(curdir)) == 0) {
    const base::Error failure = platform::LastProfileWriteError();
    throw base::Error(failure.number(),
                      ServerLabel(/*streaming=*/false, curname) + ": " + failure.description());
  }
}

}  // namespace rotator
