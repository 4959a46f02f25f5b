// Resident memory of the two long-running programs against a private PostgreSQL: kavrosync after
// 1000 forced passes over 2 streaming and 2 FTP servers against after 10, and pagehost after
// 20,000 charged hand-outs against after 1,000. Goal: both ratios at most 1.1.
//
//   memory_bench [--compare=BUILD_DIR [--only-compare]] [--passes=N] [--handouts=N]
//
// --compare=DIR runs the programs of another build tree as well (for instance one of the previous
// commit), so that both show side by side in one run; --only-compare leaves this build's out. The
// benchmark starts and stops its own server (scripts/pg).
#include <signal.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/value.h"
#include "stores/connection.h"
#include "stores/row_set.h"
#include "tests/support/http_client.h"
#include "tests/support/private_pg.h"
#include "tests/support/process.h"
#include "tests/support/sql_file.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

constexpr char kHash[] = "qz0F1E2D3C4B5A69788796A5B4C3D2E1F0";
constexpr char kMemberPassword[] = "madeUp-Bench-Pw";
constexpr int kMembers = 100;
constexpr int kAddresses = 2000;
constexpr int kClients = 8;
// The baseline sample is taken after this many passes. The label "10 passes" in main is a literal
// of its own, so the two change together; the same holds for kEarlyHandOuts and the label "1000".
constexpr int kEarlyPasses = 10;
constexpr int kEarlyHandOuts = 1000;

// Both totals can be set on the command line, but main raises them to at least the early count. A
// smaller g_passes would end the loop before the early sample, leaving 0 as the divisor of the
// ratio.
int g_passes = 1000;
int g_handouts = 20000;

// One set of programs to measure.
struct Subject {
  std::string label;
  std::string kavrosync;
  std::string pagehost;
  std::string component;
};

// Resident set size of process `pid` in bytes.
double Rss(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The kernel writes this line as a label, blanks, a number and kB. The stod call skips the
    // blanks and stops at the unit, so 5120 kB gives 5120 * 1024 = 5242880 bytes. A process that
    // has exited has no such line, which ends in the throw below.
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) * 1024;
  }
  throw std::runtime_error("no VmRSS for pid " + std::to_string(pid));
}

std::string Megabytes(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", bytes / (1024 * 1024));
  return text;
}

// The private server and the ODBC configuration (the driver manager's pool off).
class Environment {
 public:
  Environment() {
    // The directory has to exist before the two files are written into it. The empty odbc.ini
    // defines no data sources, so connection strings must carry everything themselves.
    fs::create_directories(OdbcDir());
    testsupport::WriteOdbcInst(OdbcDir(), testsupport::Backend::kPg);  // the pool off
    testsupport::WriteFile(OdbcDir() + "/odbc.ini", "");
  }

  std::string Central() const { return pg_.Central(); }
  const std::string& socket() const { return pg_.socket(); }
  const std::string& password() const { return pg_.password(); }

  // Variables for the started programs, not for the benchmark's own process. unixODBC looks for
  // the file named by ODBCINSTINI inside the directory named by ODBCSYSINI, hence a bare file name
  // there and a full path for ODBCINI.
  std::map<std::string, std::string> ProgramEnvironment() const {
    const std::string dir = OdbcDir();
    return {{"ODBCSYSINI", dir},
            {"ODBCINSTINI", "odbcinst.ini"},
            {"ODBCINI", dir + "/odbc.ini"},
            {"TZ", "Asia/Shanghai"}};
  }

  // Fresh central tables.
  void ResetTables() const { pg_.ResetTables(); }

 private:
  static std::string OdbcDir() { return testsupport::ProcessDir() + "/odbc"; }

  testsupport::PrivatePostgres pg_;
};

// kavrosync in a site of its own: RSS after the early passes and after all of them.
std::pair<double, double> MeasureRotator(const Environment& env, const Subject& subject) {
  // Clears the rows of the subject measured before, whose serv ids 1 to 4 would otherwise collide
  // with the ones inserted below.
  env.ResetTables();
  const std::string site = testsupport::ProcessDir() + "/site-" + std::to_string(std::rand());
  fs::create_directories(site);
  const std::string program = site + "/kavrosync";
  // The program runs from a copy inside the site, next to its catalogue and settings. copy_file
  // throws if the target already exists, so a reused site directory stops the run instead of
  // mixing two subjects.
  fs::copy_file(subject.kavrosync, program);
  testsupport::CreateCatalogue(site + "/servers.asp");
  // Nobody reads the program's standard error while it runs: its pass log would fill the pipe.
  testsupport::WriteFile(site + "/rotator.ini", std::string("[settings]\nFtpPasswordHash=") +
                                                    kHash + "\nCodePage=UTF-8\nLogLevel=warning\n");
  stores::Connection catalogue(testsupport::SqliteConnectionString(site + "/servers.asp"));
  stores::Connection central(env.Central());
  catalogue.Execute("INSERT INTO sqlip (sqlip, sqlpwd) VALUES (?, ?)",
                    {env.socket(), env.password()});
  // Central ids are handed out in turn: real0 gets 1, ftp0 gets 2, real1 gets 3 and ftp1 gets 4.
  int id = 1;
  // Each server is entered twice under the same name, in the catalogue with its directory and in
  // the central serv table with its times column. The directories are made first, so they are
  // there when the program starts.
  for (int i = 0; i < 2; ++i) {
    const std::string real = "real" + std::to_string(i);
    const fs::path real_dir = fs::path(site) / real;
    fs::create_directories(real_dir / "users");
    catalogue.Execute(
        "INSERT INTO realserv (servname, servdizhi, selectnum, lepath) VALUES (?, ?, ?, ?)",
        {real, real_dir.string(), 24, "/content/" + real});
    // The old serial 40000, a day in 2009, gives times a value from the start. The column must not
    // be Null, because the polling below reads it with AsDateTime, which fails for Null.
    central.Execute(
        "INSERT INTO serv (id, servername, times, servencryptname, servencryptpwd) "
        "VALUES (?, ?, ?, ?, ?)",
        {id++, real, base::Value::DateTime(40000), "member", "0"});
    const std::string ftp = "ftp" + std::to_string(i);
    const fs::path ftp_dir = fs::path(site) / ftp;
    fs::create_directories(ftp_dir);
    catalogue.Execute(
        "INSERT INTO serv_u (servname, servdizhi, shudu, ip, homedir, timeout, timenum, "
        "maxnrusers, SessionTimeOut) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {ftp, ftp_dir.string(), 50, 2, "/films/" + ftp, 600, 1, 100, 30});
    central.Execute(
        "INSERT INTO serv (id, servername, times, servencryptname, servencryptpwd) "
        "VALUES (?, ?, ?, ?, ?)",
        {id++, ftp, base::Value::DateTime(40000), "kavro0000000000", "pw"});
  }
  catalogue.Close();

  // The order by id makes position i the same server in every snapshot, which the comparison in
  // the pass loop relies on.
  auto times = [&] {
    std::vector<double> values;
    stores::RowSet rows(central, "SELECT times FROM serv ORDER BY id", {},
                        stores::CursorKind::kStatic, stores::LockKind::kReadOnly);
    for (; !rows.Eof(); rows.MoveNext()) values.push_back(rows.Field("times").AsDateTime());
    return values;
  };
  testsupport::Child child(program, {"--headless"}, env.ProgramEnvironment(), "/");
  if (!child.WaitForStderr("kavrosync: started", seconds(10))) {
    throw std::runtime_error("kavrosync did not start: " + child.Stderr());
  }
  double early = 0;
  double late = 0;
  for (int pass = 1; pass <= g_passes; ++pass) {
    // Taken before the signal: a snapshot taken after it could already hold new times, and the
    // loop would then wait for a change that had happened, until the deadline.
    const std::vector<double> before = times();
    child.Signal(SIGUSR1);
    const auto deadline = std::chrono::steady_clock::now() + seconds(120);
    for (;;) {
      const std::vector<double> now = times();
      bool all_changed = true;
      // A pass counts as done when all four rows differ from the snapshot; one changed row is not
      // enough, as the others may still be in work.
      for (size_t i = 0; i < now.size(); ++i) all_changed = all_changed && now[i] != before[i];
      if (all_changed) break;
      // Looked at only after the rows, so a pass that has published everything counts even if the
      // deadline has just gone by.
      if (!child.running() || std::chrono::steady_clock::now() > deadline) {
        throw std::runtime_error("pass " + std::to_string(pass) +
                                 " did not end: " + child.Stderr());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The pass has published its last row; what remains of it is closing its connections.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Two separate tests, not an else: with --passes=10 both samples belong to the same pass.
    if (pass == kEarlyPasses) early = Rss(child.pid());
    if (pass == g_passes) late = Rss(child.pid());
  }
  child.Signal(SIGTERM);
  child.Wait(seconds(30));
  return {early, late};
}

// Charged hand-outs through `port`, `count` of them over kClients clients; a failed one throws.
void HandOuts(int port, long count, std::atomic<long>* next) {
  // Numbers from *next up to but not including end belong to this call. The clients draw them from
  // the shared counter, so no number is used twice, whichever client is faster.
  const long end = *next + count;
  std::atomic<long> failed{0};
  std::vector<std::thread> clients;
  clients.reserve(kClients);
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&] {
      // One kept-alive connection per client, made again when the host closes it.
      std::optional<testsupport::HttpConnection> connection;
      for (long n = (*next)++; n < end; n = (*next)++) {
        // Number 250 gives member 50 and address 3. Pairs stay distinct for 100 * 2000 = 200000
        // numbers; from number 200000 on they repeat, beginning with member 0 and address 1.
        const long member = n % kMembers;
        const long address = (n / kMembers) % kAddresses + 1;
        const std::string target = "/download?id=" + std::to_string(address) + "&id1=1";
        const testsupport::HeaderLines cookies{
            {"Cookie",
             "movie_username=m" + std::to_string(member) + "; movie_passwd=" + kMemberPassword}};
        std::optional<testsupport::HttpReply> result;
        // The second try is for a kept-alive connection that the host has closed in the meantime:
        // the failed one is dropped and a new one made. Any reply, even an error status, ends the
        // tries.
        for (int attempt = 0; attempt < 2 && !result; ++attempt) {
          if (!connection || !connection->connected()) connection.emplace(port);
          result = connection->Request("GET", target, cookies);
          if (!result) connection.reset();
        }
        // Failures are only counted here and thrown after the join, since an exception leaving a
        // thread's function would end the whole process.
        if (!result || result->status != 200 || result->body.rfind("ftp://", 0) != 0) ++failed;
      }
    });
  }
  // Each client draws one number past the end before it stops, so 8 clients leave the counter at
  // 1008 after the first 1000. Setting it back to end makes the next call start at 1000 without a
  // gap; it has to wait until all clients have finished drawing.
  for (std::thread& t : clients) t.join();
  *next = end;
  if (failed > 0) throw std::runtime_error(std::to_string(failed.load()) + " hand-outs failed");
}

std::pair<double, double> MeasurePagehost(const Environment& env, const Subject& subject) {
  // The pair numbering starts at 0 again for each subject, so the hand-outs logged for the
  // previous one must be gone.
  env.ResetTables();
  {
    stores::Connection db(env.Central());
    db.Execute(
        "INSERT INTO serv (id, servername, servencryptname, servencryptpwd, tempurl, addr) "
        "VALUES (1, 'ftp1', 'kavro1234567890', 'ftpPass1', '1', 'ftp://files.example.com/f')");
    db.Execute("INSERT INTO ziliao (id, num1, money1) VALUES (1, 0, 1)");
    // One statement makes all the addresses, each pointing at server 1 and marked as not free.
    db.Execute(
        "INSERT INTO addr (id, filename, href_id, free) "
        "SELECT g, 'f' || g || '.rm', 1, 0 FROM generate_series(1, " +
        std::to_string(kAddresses) + ") AS g");
    // Each title costs 1 and a member makes 200 of the default 20,000 hand-outs, so a balance of
    // 1e9 does not run out.
    for (int m = 0; m < kMembers; ++m) {
      const std::string name = "m" + std::to_string(m);
      db.Execute("INSERT INTO user_main (username, passwd, u_mox, money_num) VALUES (?, ?, 0, ?)",
                 {name, kMemberPassword, 1e9});
      db.Execute("INSERT INTO online (name1, servid) VALUES (?, 0)", {name});
    }
  }
  const std::string registry = testsupport::ProcessDir() + "/registry.ini";
  std::map<std::string, std::string> program_env = env.ProgramEnvironment();
  program_env["KAVRO_REGISTRY"] = registry;
  // Registration is a separate run of the same program and must have ended before the host starts
  // with the same registry file.
  testsupport::Child reg(subject.pagehost, {"--regserver", subject.component}, program_env);
  if (reg.Wait(seconds(30)) != 0) throw std::runtime_error("--regserver failed");
  const std::string config = testsupport::ProcessDir() + "/pagehost.ini";
  testsupport::WriteFile(config, "[application]\nmovie_conn=" + env.Central() +
                                     "\n[pagehost]\nthreads=" + std::to_string(kClients) +
                                     // Nobody reads the host's standard error meanwhile.
                                     "\naccess_log=no\n");
  testsupport::Child host(subject.pagehost, {"--config", config, "--listen", "127.0.0.1:0"},
                          program_env);
  const std::string needle = "pagehost: listening on 127.0.0.1:";
  if (!host.WaitForStderr(needle, seconds(20))) throw std::runtime_error("pagehost did not start");
  // The wait above is satisfied by the text in front of the port number, so the digits may still
  // be on their way; the pause lets them arrive before the output is read.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::string err = host.Stderr();
  const int port = std::stoi(err.substr(err.find(needle) + needle.size()));

  std::atomic<long> next{0};
  HandOuts(port, kEarlyHandOuts, &next);
  const double early = Rss(host.pid());
  // The early hand-outs count towards the total, which leaves 19,000 by default. With
  // --handouts=1000 the count is 0 and the call makes no request.
  HandOuts(port, g_handouts - kEarlyHandOuts, &next);
  const double late = Rss(host.pid());
  host.Signal(SIGTERM);
  host.Wait(seconds(20));
  return {early, late};
}

// The ratio is late over early, so growth from 20 MB to 21 MB prints as 1.05. A ratio above the
// goal is only printed and does not change the exit status.
void Report(const char* what, const std::string& label, const char* early_name,
            const char* late_name, std::pair<double, double> rss) {
  std::printf("%-9s %-40s after %s %9s, after %s %9s: ratio %6.2f (goal <= 1.1)\n", what,
              label.c_str(), early_name, Megabytes(rss.first).c_str(), late_name,
              Megabytes(rss.second).c_str(), rss.second / rss.first);
  // Shows a finished row at once, while the next measurement may run for minutes.
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string backend = "--backend=pg";
  // The argument lists hold bare pointers, so backend must live as long as they are in use.
  args.push_back(backend.data());
  std::vector<char*> kept;
  std::string compare;
  bool only_compare = false;
  for (char* arg : args) {
    if (std::strncmp(arg, "--compare=", 10) == 0) {
      compare = arg + 10;
    } else if (std::strcmp(arg, "--only-compare") == 0) {
      only_compare = true;
    } else if (std::strncmp(arg, "--passes=", 9) == 0) {
      // Text that is not a number reads as 0 in atoi and so ends up as the early count.
      g_passes = std::max(std::atoi(arg + 9), kEarlyPasses);
    } else if (std::strncmp(arg, "--handouts=", 11) == 0) {
      g_handouts = std::max(std::atoi(arg + 11), kEarlyHandOuts);
    } else {
      kept.push_back(arg);
    }
  }
  int count = static_cast<int>(kept.size());
  // The closing null pointer follows the argv convention and is added after count is taken, so it
  // is not counted.
  kept.push_back(nullptr);
  try {
    testsupport::InitTestProcess(&count, kept.data());
    std::vector<Subject> subjects;
    if (!compare.empty()) {
      subjects.push_back({compare, compare + "/rotator/kavrosync", compare + "/pagehost/pagehost",
                          compare + "/component/libkavrosp.so"});
    }
    // Without --compare, --only-compare has no effect; otherwise there would be nothing to
    // measure.
    if (!only_compare || compare.empty()) {
      subjects.push_back(
          {"this build", KAVRO_KAVROSYNC_PATH, KAVRO_PAGEHOST_PATH, KAVRO_COMPONENT_PATH});
    }
    Environment env;
    const std::string passes = std::to_string(g_passes) + " passes";
    const std::string handouts = std::to_string(g_handouts);
    // One server serves all subjects in turn. An exception in any measurement ends the run with
    // status 1, keeping the rows already printed.
    for (const Subject& subject : subjects) {
      Report("kavrosync", subject.label, "10 passes", passes.c_str(), MeasureRotator(env, subject));
    }
    for (const Subject& subject : subjects) {
      Report("pagehost", subject.label, "1000", handouts.c_str(), MeasurePagehost(env, subject));
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "memory_bench: %s\n", e.what());
    return 1;
  }
}
