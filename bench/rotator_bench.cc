// One forced refresh pass over 500 streaming and 500 FTP servers against the private PostgreSQL,
// set against its floor, the least any pass must do, measured in the same run: per server one
// statement that finds and updates the server's serv row and hands back what the pass reads of
// it (UPDATE ... WHERE servername = ? RETURNING ..., one round trip over the same driver, the
// statement kept prepared on the server as the pass keeps its own), and one durable replacement
// of a file of the size the pass writes for that server. Pass and floor run in paired rounds,
// which one goes first changing every round; the ratio is the median of the rounds' own ratios
// (goal: at most 1.25).
//
// Needs the private PostgreSQL of the tests:
//   scripts/pg start build/pgtest
//   build/bench/rotator_bench            (the folder is fixed at configure time)
//   scripts/pg stop build/pgtest
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/value.h"
#include "bench/paired_rounds.h"
#include "platform/clock.h"
#include "platform/files/atomic_file.h"
#include "platform/files/codepage.h"
#include "rotator/builds.h"
#include "rotator/kavro.h"
#include "stores/connection.h"
#include "stores/row_set.h"
#include "tests/support/process.h"
#include "tests/support/test_env.h"

namespace {

using bench::Median;
using bench::RoundsText;

namespace fs = std::filesystem;
using testsupport::Backend;

constexpr int kServersOfEachKind = 500;
constexpr const char* kHash = "qz0F1E2D3C4B5A69788796A5B4C3D2E1F0";

std::string ServerName(const char* kind, int i) { return kind + std::to_string(i); }

struct Site {
  std::string folder;
};

Site MakeSite() {
  Site site;
  site.folder = testsupport::ProcessDir() + "/site";
  fs::create_directories(site.folder);
  testsupport::ResetCentralDatabase(Backend::kPg, site.folder);
  testsupport::CreateCatalogue(site.folder + "/servers.asp");
  testsupport::WriteFile(site.folder + "/rotator.ini",
                         std::string("[settings]\nFtpPasswordHash=") + kHash + "\n");

  stores::Connection catalogue(testsupport::SqliteConnectionString(site.folder + "/servers.asp"));
  stores::Connection central(testsupport::CentralConnectionString(Backend::kPg));
  catalogue.Execute("BEGIN");
  catalogue.Execute(
      "INSERT INTO sqlip (sqlip, sqlpwd) VALUES (?, ?)",
      {testsupport::CentralAddress(Backend::kPg), testsupport::CentralPassword(Backend::kPg)});
  const double long_ago = platform::LocalNow() - 10;
  int id = 1;
  for (int i = 0; i < kServersOfEachKind; ++i) {
    const std::string real = ServerName("real", i);
    const std::string dir = site.folder + "/" + real;
    fs::create_directories(dir + "/users");
    catalogue.Execute(
        "INSERT INTO realserv (servname, servdizhi, selectnum, lepath) VALUES (?, ?, ?, ?)",
        {real, dir, 24, "/content/" + real});
    central.Execute(
        "INSERT INTO serv (id, servername, times, servencryptname, servencryptpwd) "
        "VALUES (?, ?, ?, ?, ?)",
        {id++, real, base::Value::DateTime(long_ago), "member", "0"});
  }
  for (int i = 0; i < kServersOfEachKind; ++i) {
    const std::string ftp = ServerName("ftp", i);
    const std::string dir = site.folder + "/" + ftp;
    fs::create_directories(dir);
    catalogue.Execute(
        "INSERT INTO serv_u (servname, servdizhi, shudu, ip, homedir, timeout, timenum, "
        "maxnrusers, SessionTimeOut) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {ftp, dir, 50, 2, "/films/" + ftp, 600, 1, 100, 30});
    central.Execute(
        "INSERT INTO serv (id, servername, times, servencryptname, servencryptpwd) "
        "VALUES (?, ?, ?, ?, ?)",
        {id++, ftp, base::Value::DateTime(long_ago), "kavro0000000000", "pw"});
  }
  catalogue.Execute("COMMIT");
  return site;
}

// Each pass starts from servers whose FTP files do not exist yet, as in the first pass of a site.
void RemoveFtpFiles(const Site& site) {
  for (int i = 0; i < kServersOfEachKind; ++i) {
    fs::remove(site.folder + "/" + ServerName("ftp", i) + "/ServUDaemon.ini");
  }
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// What every pass must do at the least: per server one statement that finds its row, writes the
// new time and credential and returns the columns the pass reads, and one durable replacement of
// a file of the size the pass writes.
// Returns the floor's seconds, and in `*files` those of its file replacements alone.
//
// With `held`, not the floor but what the pass's lock adds to it, for the closing line: the row
// read and locked before the file is written and updated after it, in a transaction of its own
// (BEGIN, the SELECT, the UPDATE and the COMMIT, a round trip each).
double Floor(const Site& site, size_t user_file_size, size_t ini_size, double* files,
             bool held = false) {
  const std::string user_bytes(user_file_size, 'x');
  const std::string ini_bytes(ini_size, 'x');
  *files = 0;
  const auto start = std::chrono::steady_clock::now();
  // Connected as the pass connects: no savepoints, each statement kept prepared on the server.
  stores::ConnectionOptions options;
  options.statement_rollback = false;
  stores::Connection central(testsupport::CentralConnectionString(Backend::kPg), options);
  for (int i = 0; i < 2 * kServersOfEachKind; ++i) {
    const bool streaming = i < kServersOfEachKind;
    const std::string name = ServerName(streaming ? "real" : "ftp", i % kServersOfEachKind);
    // In the folder the pass writes in: a file system's cost of a new file depends on where.
    const std::string path = site.folder + "/" + name + (streaming ? "/users/floor" : "/floor");
    if (held) {
      central.BeginTransaction();
      stores::RowSet locked(central,
                            "SELECT times, servencryptname FROM serv WHERE servername = ? "
                            "FOR UPDATE",
                            {name}, stores::CursorKind::kForwardOnly, stores::LockKind::kReadOnly);
      benchmark::DoNotOptimize(locked.Field("times"));
    }
    const auto t0 = std::chrono::steady_clock::now();
    if (platform::TryReplaceFile(path, streaming ? user_bytes : ini_bytes)) {
      throw std::runtime_error("cannot write " + path);
    }
    *files += Seconds(std::chrono::steady_clock::now() - t0);
    if (held) {
      central.Execute(
          streaming ? "UPDATE serv SET times = ?, servencryptpwd = ? WHERE "
                      "servername = ?"
                    : "UPDATE serv SET times = ?, servencryptname = ? WHERE "
                      "servername = ?",
          {base::Value::DateTime(platform::LocalNow() - 1),
           streaming ? base::Value("1234567890") : base::Value("kavro1234567890"), name});
      central.CommitTransaction();
      continue;
    }
    stores::RowSet row(
        central,
        streaming ? "UPDATE serv SET times = ?, servencryptpwd = ? WHERE "
                    "servername = ? RETURNING times, servencryptname"
                  : "UPDATE serv SET times = ?, servencryptname = ? WHERE "
                    "servername = ? RETURNING times",
        {base::Value::DateTime(platform::LocalNow() - 1),
         streaming ? base::Value("1234567890") : base::Value("kavro1234567890"), name},
        stores::CursorKind::kForwardOnly, stores::LockKind::kReadOnly);
    benchmark::DoNotOptimize(row.Field("times"));
  }
  return Seconds(std::chrono::steady_clock::now() - start);
}

rotator::Environment SiteEnvironment(const std::string& folder) {
  rotator::Environment environment;
  environment.program_folder = folder;
  return environment;
}

void BM_ForcedPassAgainstItsFloor(benchmark::State& state) {
  static const Site site = MakeSite();
  platform::SetAnsiCodePage("UTF-8");
  rotator::kavro form(rotator::BuildNamed("kavrosync"), SiteEnvironment(site.folder));
  auto pass = [&] {
    RemoveFtpFiles(site);
    const auto start = std::chrono::steady_clock::now();
    form.Command1_Click();
    return Seconds(std::chrono::steady_clock::now() - start);
  };
  std::vector<double> files;
  auto floor = [&](bool held) {
    const size_t user_size =
        fs::file_size(site.folder + "/" + ServerName("real", 0) + "/users/member");
    const size_t ini_size =
        fs::file_size(site.folder + "/" + ServerName("ftp", 0) + "/ServUDaemon.ini");
    double files_s = 0;
    const double floor_s = Floor(site, user_size, ini_size, &files_s, held);
    if (!held) files.push_back(files_s);
    return floor_s;
  };
  pass();  // the files of the sizes the floor writes, and the connections made
  std::vector<double> passes;
  std::vector<double> floors;
  std::vector<double> ratios;
  std::vector<double> held_ratios;
  bool floor_first = false;
  for (auto _ : state) {
    double floor_s = floor_first ? floor(false) : 0;
    const double pass_s = pass();
    if (!floor_first) floor_s = floor(false);
    floor_first = !floor_first;
    state.SetIterationTime(pass_s);
    passes.push_back(pass_s);
    floors.push_back(floor_s);
    ratios.push_back(pass_s / floor_s);
  }
  // Apart from the rounds, whose conditions its extra writes would change.
  for (int round = 0; round < 3; ++round) {
    const double floor_s = floor(false);
    held_ratios.push_back(floor(true) / floor_s);
  }
  state.counters["pass_s"] = Median(passes);
  state.counters["floor_s"] = Median(floors);
  state.counters["ratio"] = Median(ratios);
  state.counters["floor_files_s"] = Median(files);
  const std::string rounds = RoundsText(ratios, passes, floors, 2);
  std::printf(
      "forced pass %.3f s, floor %.3f s (medians); ratio %.2f, the median of the rounds' %s "
      "(goal <= 1.25)\n",
      Median(passes), Median(floors), Median(ratios), rounds.c_str());
  std::printf(
      "the floor with the row held from its read to its update, as the pass holds it: "
      "%.2f of the floor (median)\n",
      Median(held_ratios));
}
BENCHMARK(BM_ForcedPassAgainstItsFloor)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);

}  // namespace

int main(int argc, char** argv) {
  // The test environment's ODBC configuration, pointed at the private PostgreSQL.
  std::vector<char*> args(argv, argv + argc);
  std::string backend = "--backend=pg";
  args.push_back(backend.data());
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  testsupport::InitTestProcess(&count, args.data());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
