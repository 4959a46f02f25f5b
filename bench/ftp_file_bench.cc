// The FTP server's file under the service build, which renews every FTP server on every pass:
// kavrosvc's window object in this process, on one FTP server, over 20,000 passes with its clock
// moved 5 s a pass (28 hours of service), the central database a SQLite file. What it shows:
// the file's size after pass 5,000 and after the last (goal: within 5 %), and at the end that no
// section of an expired account of ours that no slot names is left, that every registered
// account of ours has its section, and that the content of others is there byte for byte.
//
//   ftp_file_bench [--passes=N]        (N at least 5,000; the default 20,000 takes minutes)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "platform/clock.h"
#include "platform/files/codepage.h"
#include "rotator/builds.h"
#include "rotator/kavro.h"
#include "stores/connection.h"
#include "tests/support/process.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Backend;

constexpr const char* kHash = "qz0F1E2D3C4B5A69788796A5B4C3D2E1F0";
constexpr int kEarlyPass = 5000;
constexpr double kSecondsPerPass = 5;

// What the site's own people keep in the file: it must come through every write as it is.
const std::vector<std::string>& ForeignParts() {
  static const std::vector<std::string> parts = {
      "; kept by the site's administrators\r\n[GLOBAL]\r\nVersion=6.0.0.2\r\nPacketTimeOut=300\r\n",
      "[Domain1]\r\nUser1=site1|1|0\r\nReloadSettings=True\r\n",
      "[USER=site1|1]\r\nPassword=aa00000000000000000000000000000000\r\nHomeDir=/srv/own\r\n"
      "Expire=1\r\n; an account of theirs that expired long ago\r\n",
      "[USER=kavro99999999999|1]\r\nExpire=1\r\n",  // eleven digits: not ours
  };
  return parts;
}

struct Site {
  std::string folder;
  std::string ini;
};

Site MakeSite() {
  Site site;
  site.folder = testsupport::ProcessDir() + "/site";
  const std::string ftp = site.folder + "/ftp1";
  fs::create_directories(ftp);
  site.ini = ftp + "/ServUDaemon.ini";
  // The central database is the file zumeo in the working folder.
  if (chdir(site.folder.c_str()) != 0) throw std::runtime_error("cannot enter " + site.folder);
  testsupport::ResetCentralDatabase(Backend::kSqlite, site.folder);
  testsupport::CreateCatalogue(site.folder + "/servers.asp");
  testsupport::WriteFile(site.folder + "/rotator.ini",
                         std::string("[settings]\nFtpPasswordHash=") + kHash + "\n");
  stores::Connection catalogue(testsupport::SqliteConnectionString(site.folder + "/servers.asp"));
  catalogue.Execute("INSERT INTO sqlip (sqlip, sqlpwd) VALUES ('', '')");
  catalogue.Execute(
      "INSERT INTO serv_u (servname, servdizhi, shudu, ip, homedir, timeout, timenum, "
      "maxnrusers, SessionTimeOut) VALUES ('ftp1', ?, 50, 2, '/films', 600, 1, 100, 30)",
      {ftp});
  stores::Connection central(testsupport::CentralConnectionString(Backend::kSqlite));
  central.Execute(
      "INSERT INTO serv (id, servername, times, servencryptname, servencryptpwd) "
      "VALUES (1, 'ftp1', NULL, 'kavro0000000000', 'pw')");
  std::string seeded;
  for (const std::string& part : ForeignParts()) seeded += part;
  testsupport::WriteFile(site.ini, seeded);
  return site;
}

long long Size(const std::string& path) { return static_cast<long long>(fs::file_size(path)); }

// The checks of the file after the last pass, each as a count that should be 0.
struct Findings {
  int expired_unnamed = 0;         // sections of expired accounts of ours that no slot names
  int registered_unsectioned = 0;  // registered accounts of ours without their section
  int foreign_changed = 0;         // foreign parts not found byte for byte
  int registered = 0;
  int sections = 0;
};

Findings Check(const std::string& ini, double now_unix) {
  const std::string text = testsupport::ReadFile(ini);
  Findings found;
  std::set<std::string> named;
  const std::regex registration("\r\nUser[0-9]+=(kavro[0-9]{10})\\|1\\|");
  for (std::sregex_iterator it(text.begin(), text.end(), registration), end; it != end; ++it) {
    named.insert((*it)[1]);
    ++found.registered;
  }
  const std::regex section("\\[USER=(kavro[0-9]{10})\\|1\\]\r\n(?:[^\\[]*?)Expire=([0-9]+)\r\n");
  std::set<std::string> sectioned;
  for (std::sregex_iterator it(text.begin(), text.end(), section), end; it != end; ++it) {
    ++found.sections;
    sectioned.insert((*it)[1]);
    const double expire = std::stod((*it)[2]);
    if (expire > 0 && expire < now_unix && named.count((*it)[1]) == 0) ++found.expired_unnamed;
  }
  for (const std::string& account : named) {
    if (sectioned.count(account) == 0) ++found.registered_unsectioned;
  }
  // Domain1 gains the registrations after its own lines, so each part stays in one piece.
  for (const std::string& part : ForeignParts()) {
    if (text.find(part) == std::string::npos) ++found.foreign_changed;
  }
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  int passes = 20000;
  std::vector<char*> kept = {argv[0]};
  std::string backend = "--backend=sqlite";
  kept.push_back(backend.data());
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--passes=", 9) == 0) {
      passes = std::max(std::atoi(argv[i] + 9), kEarlyPass);
    } else {
      kept.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(kept.size());
  kept.push_back(nullptr);
  try {
    testsupport::InitTestProcess(&count, kept.data());
    platform::SetAnsiCodePage("UTF-8");
    const Site site = MakeSite();
    const double start = base::SerialFromParts({2024, 3, 1, 12, 0, 0});
    int pass = 0;
    int64_t number = 1000000000;
    rotator::Environment environment;
    environment.program_folder = site.folder;
    environment.clock = [&] { return start + pass * kSecondsPerPass / 86400; };
    environment.credential_number = [&] { return number++; };
    rotator::kavro form(rotator::BuildNamed("kavrosvc"), std::move(environment));
    form.Form_Load();

    long long early_size = 0;
    const auto began = std::chrono::steady_clock::now();
    for (pass = 1; pass <= passes; ++pass) {
      form.Timer1_Timer();
      if (pass == kEarlyPass) early_size = Size(site.ini);
      if (pass % 1000 == 0) {
        std::printf(
            "pass %6d: %9lld bytes, %.0f s\n", pass, Size(site.ini),
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
        std::fflush(stdout);
      }
    }
    const long long last_size = Size(site.ini);
    const double now_unix = platform::UnixSecondsOfLocal(start + (passes)*kSecondsPerPass / 86400);
    const Findings found = Check(site.ini, now_unix);
    const double ratio = static_cast<double>(last_size) / static_cast<double>(early_size);
    std::printf(
        "after pass %d: %lld bytes; after pass %d: %lld bytes (x%.3f, goal at most x1.05)\n"
        "%d registrations of ours, %d sections of ours\n"
        "expired sections of ours that no slot names: %d\n"
        "registered accounts of ours without their section: %d\n"
        "foreign parts not there byte for byte: %d of %zu\n",
        kEarlyPass, early_size, passes, last_size, ratio, found.registered, found.sections,
        found.expired_unnamed, found.registered_unsectioned, found.foreign_changed,
        ForeignParts().size());
    const bool met = ratio <= 1.05 && ratio >= 0.95 && found.expired_unnamed == 0 &&
                     found.registered_unsectioned == 0 && found.foreign_changed == 0;
    std::printf("%s\n", met ? "goal met" : "goal NOT met");
    return met ? 0 : 1;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "ftp_file_bench: %s\n", failure.what());
    return 2;
  }
}
