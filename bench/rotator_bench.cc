// One forced refresh pass over 500 streaming and 500 FTP servers against the private PostgreSQL,
// set against the sum of the parts no pass can do without, measured in the same run: per server
// the bare SELECT and UPDATE of its serv row over the same driver, and one durable replacement of
// a file of the size the pass writes.
//
// Needs the private PostgreSQL of the tests:
//   scripts/pg start build/pgtest
//   build/bench/rotator_bench            (the folder is fixed at configure time)
//   scripts/pg stop build/pgtest
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/value.h"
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

namespace fs = std::filesystem;
using testsupport::Backend;

constexpr int kServersOfEachKind = 500;
constexpr const char* kHash = "qz0F1E2D3C4B5A69788796A5B4C3D2E1F0";

std::string ServerName(const char* kind, int i) { return kind + std::to_string(i); }

struct Site {
  std::string folder;
  std::string parts_folder;
};

Site MakeSite() {
  Site site;
  site.folder = testsupport::ProcessDir() + "/site";
  site.parts_folder = testsupport::ProcessDir() + "/parts";
  fs::create_directories(site.folder);
  fs::create_directories(site.parts_folder);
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

// What every pass must do at the least: per server one SELECT and one UPDATE of its row over the
// same driver, and one durable file replacement of the size the pass writes.
double UnavoidableParts(const Site& site, size_t user_file_size, size_t ini_size) {
  const std::string user_bytes(user_file_size, 'x');
  const std::string ini_bytes(ini_size, 'x');
  const auto start = std::chrono::steady_clock::now();
  stores::Connection central(testsupport::CentralConnectionString(Backend::kPg));
  for (int i = 0; i < 2 * kServersOfEachKind; ++i) {
    const bool streaming = i < kServersOfEachKind;
    const std::string name = ServerName(streaming ? "real" : "ftp", i % kServersOfEachKind);
    {
      stores::RowSet rows(central, "SELECT * FROM serv WHERE servername = ?", {name},
                          stores::CursorKind::kForwardOnly, stores::LockKind::kReadOnly);
      benchmark::DoNotOptimize(rows.Field("times"));
    }
    central.Execute(
        "UPDATE serv SET times = ?, servencryptpwd = servencryptpwd "
        "WHERE servername = ?",
        {base::Value::DateTime(platform::LocalNow()), name});
    const std::string path = site.parts_folder + "/" + name;
    if (platform::TryReplaceFile(path, streaming ? user_bytes : ini_bytes)) {
      throw std::runtime_error("cannot write " + path);
    }
  }
  return Seconds(std::chrono::steady_clock::now() - start);
}

rotator::Environment SiteEnvironment(const std::string& folder) {
  rotator::Environment environment;
  environment.program_folder = folder;
  return environment;
}

void BM_ForcedPassAgainstItsParts(benchmark::State& state) {
  static const Site site = MakeSite();
  platform::SetAnsiCodePage("UTF-8");
  rotator::kavro form(rotator::BuildNamed("kavrosync"), SiteEnvironment(site.folder));
  double pass_total = 0;
  double parts_total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    RemoveFtpFiles(site);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    form.Command1_Click();
    const double pass = Seconds(std::chrono::steady_clock::now() - start);
    state.SetIterationTime(pass);

    state.PauseTiming();
    const size_t user_size =
        fs::file_size(site.folder + "/" + ServerName("real", 0) + "/users/member");
    const size_t ini_size =
        fs::file_size(site.folder + "/" + ServerName("ftp", 0) + "/ServUDaemon.ini");
    parts_total += UnavoidableParts(site, user_size, ini_size);
    pass_total += pass;
    state.ResumeTiming();
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["pass_s"] = pass_total / n;
  state.counters["parts_s"] = parts_total / n;
  state.counters["ratio"] = pass_total / parts_total;
}
BENCHMARK(BM_ForcedPassAgainstItsParts)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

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
