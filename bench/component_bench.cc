// Hand-outs per second of the page host against PostgreSQL, 8 clients at once, against its floor:
// pgbench running the same statements as one transaction with the same 8 clients, in the protocol
// mode that is fastest for it (simple, extended or prepared, each tried once at the start). The
// two run in paired rounds; the ratio is the median of the rounds' own ratios (goal: 0.85 or
// better).
// It also prints where a hand-out's time goes, by the host's own /metrics: in the page, waiting
// for a worker, and in the host from request line to reply.
// Then the host as the internet meets it: how long a normal hand-out waits beside threads + 2
// clients that send their head one line every 3 s, and beside 2,000 idle connections, and how
// 2,000 simultaneous requests end (answered, reset, or otherwise failed).
//
// The benchmark starts its own private PostgreSQL (scripts/pg), loads 100 paying members, 100
// titles and 2000 addresses, registers the component into a registry file of its own and starts
// pagehost on a free loopback port. Every request is a charged hand-out: each one asks for a
// (member, address) pair not asked for before, so the same-day rule never makes it free.
//
//   component_bench [--seconds=N] [--rounds=N] [--conn-options='Key=Value;...'] [benchmark flags]
//
// --conn-options appends driver options to the page's connection string, for instance
// UseServerSidePrepare=0 for psqlODBC. KAVRO_BENCH_PAGEHOST and KAVRO_BENCH_COMPONENT name
// another build's pagehost and libkavrosp.so to measure instead of this one's.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/paired_rounds.h"
#include "stores/connection.h"
#include "tests/support/http_client.h"
#include "tests/support/private_pg.h"
#include "tests/support/process.h"
#include "tests/support/sql_file.h"
#include "tests/support/test_env.h"

namespace {

using bench::Median;
using bench::RoundsText;

constexpr int kClients = 8;
constexpr int kMembers = 100;
constexpr int kTitles = 100;
constexpr int kAddresses = 2000;
constexpr char kMemberPassword[] = "madeUp-Bench-Pw";
constexpr int kCrowd = 2000;           // idle connections, simultaneous requests
constexpr int kPerSourceAddress = 32;  // a crowd comes from many addresses, as on the internet

int g_seconds = 5;
int g_rounds = 5;            // host and pgbench in turns
std::string g_conn_options;  // appended to movie_conn: driver options to compare

std::string Program(const char* variable, const char* built) {
  const char* other = std::getenv(variable);
  return other != nullptr && *other != '\0' ? other : built;
}

std::string Pgbench() {
  for (const char* path : {"/usr/lib/postgresql/15/bin/pgbench", "/usr/bin/pgbench"}) {
    if (testsupport::FileExists(path)) return path;
  }
  return "pgbench";
}

// The private server, the tables, the registered component and the running host.
class Environment {
 public:
  Environment() {
    conn_ = pg_.Central();
    Load();
    conn_ += g_conn_options;

    const std::string registry = testsupport::ProcessDir() + "/registry.ini";
    const std::string pagehost = Program("KAVRO_BENCH_PAGEHOST", KAVRO_PAGEHOST_PATH);
    testsupport::Child reg(pagehost,
                           {"--regserver", Program("KAVRO_BENCH_COMPONENT", KAVRO_COMPONENT_PATH)},
                           {{"KAVRO_REGISTRY", registry}});
    if (reg.Wait(std::chrono::seconds(30)) != 0) throw std::runtime_error("--regserver failed");
    const std::string config = testsupport::ProcessDir() + "/pagehost.ini";
    testsupport::WriteFile(config, "[application]\nmovie_conn=" + conn_ +
                                       "\n[pagehost]\nthreads=" + std::to_string(kClients) +
                                       // Nobody reads the host's standard error meanwhile.
                                       "\naccess_log=no\nstatus_listen=127.0.0.1:0\n");
    host_ = std::make_unique<testsupport::Child>(
        pagehost, std::vector<std::string>{"--config", config, "--listen", "127.0.0.1:0"},
        std::map<std::string, std::string>{{"KAVRO_REGISTRY", registry}});
    const std::string needle = "pagehost: listening on 127.0.0.1:";
    if (!host_->WaitForStderr(needle, std::chrono::seconds(20))) {
      throw std::runtime_error("pagehost did not start");
    }
    const std::string status_needle = "pagehost: status listening on 127.0.0.1:";
    if (!host_->WaitForStderr(status_needle, std::chrono::seconds(20))) {
      throw std::runtime_error("pagehost's status listener did not start");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string err = host_->Stderr();
    port_ = std::stoi(err.substr(err.find(needle) + needle.size()));
    status_port_ = std::stoi(err.substr(err.find(status_needle) + status_needle.size()));
  }

  ~Environment() {
    host_->Signal(SIGTERM);
    host_->Wait(std::chrono::seconds(20));
  }

  // Both runs start from the same tables: no hand-outs logged yet.
  void ClearLog() {
    stores::Connection db(conn_);
    db.Execute("DELETE FROM log");
    db.Close();
  }

  int port() const { return port_; }
  int status_port() const { return status_port_; }
  const std::string& socket() const { return pg_.socket(); }
  const std::string& password() const { return pg_.password(); }

 private:
  void Load() {
    pg_.ResetTables();
    stores::Connection db(conn_);
    db.Execute(
        "INSERT INTO serv (id, servername, servencryptname, servencryptpwd, tempurl, addr) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        {1, "ftp1", "kavro1234567890", "ftpPass1", "1", "ftp://files.example.com:21/films"});
    for (int id = 1; id <= kAddresses; ++id) {
      db.Execute("INSERT INTO addr (id, filename, href_id, free) VALUES (?, ?, ?, ?)",
                 {id, "f" + std::to_string(id) + ".rm", 1, 0});
    }
    for (int id = 1; id <= kTitles; ++id) {
      db.Execute("INSERT INTO ziliao (id, num1, money1) VALUES (?, ?, ?)", {id, 0, 1});
    }
    for (int m = 0; m < kMembers; ++m) {
      const std::string name = "m" + std::to_string(m);
      db.Execute("INSERT INTO user_main (username, passwd, u_mox, money_num) VALUES (?, ?, ?, ?)",
                 {name, kMemberPassword, 0, 1e9});
      db.Execute("INSERT INTO online (name1, servid) VALUES (?, ?)", {name, 0});
    }
    db.Execute("ANALYZE");
    db.Close();
  }

  testsupport::PrivatePostgres pg_;
  std::string conn_;
  std::unique_ptr<testsupport::Child> host_;
  int port_ = 0;
  int status_port_ = 0;
};

Environment* g_env = nullptr;

// Each hand-out asks for a (member, address) pair not asked for before; the member of the last
// one made is the one HandOutCookie names.
std::atomic<long> g_next{0};
thread_local long t_member = 0;

std::string NextHandOut() {
  const long n = g_next++;
  t_member = n % kMembers;
  const long address = (n / kMembers) % kAddresses + 1;
  return "/download?id=" + std::to_string(address) +
         "&id1=" + std::to_string(t_member % kTitles + 1);
}

std::pair<std::string, std::string> HandOutCookie() {
  return {"Cookie",
          "movie_username=m" + std::to_string(t_member) + "; movie_passwd=" + kMemberPassword};
}

// Seconds until one normal hand-out on a fresh connection is answered; -1 when it is not
// answered within 40 s.
double TimeOneHandOut() {
  const auto start = std::chrono::steady_clock::now();
  testsupport::HttpConnection connection(g_env->port());
  const std::string target = NextHandOut();
  std::string request = "GET " + target +
                        " HTTP/1.1\r\nHost: x\r\nCookie: " + HandOutCookie().second +
                        "\r\nConnection: close\r\n\r\n";
  if (!connection.Send(request)) return -1;
  const auto reply = connection.Read(std::chrono::seconds(40));
  if (!reply || reply->status != 200) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The loopback address the i-th member of a crowd connects from: 127.0.1.x, kPerSourceAddress
// connections each.
std::string CrowdSource(int i) {
  const int n = i / kPerSourceAddress;
  return "127.0." + std::to_string(1 + n / 250) + "." + std::to_string(1 + n % 250);
}

// The host's own account of where a request's time goes, from its /metrics: seconds in the page
// (on a worker), seconds waiting for a worker, and seconds from request line to reply, with the
// pages and requests they add up over. A difference of two readings covers what came between.
struct HostTimes {
  double pages = 0;
  double in_page = 0;
  double waiting = 0;
  double requests = 0;
  double in_request = 0;
};

// Null for a host without these counters (another build's, KAVRO_BENCH_PAGEHOST).
std::optional<HostTimes> ReadHostTimes() {
  const auto reply = testsupport::HttpRequest(g_env->status_port(), "GET", "/metrics");
  if (!reply || reply->status != 200) return std::nullopt;
  auto value = [&](const std::string& name) -> std::optional<double> {
    const size_t at = reply->body.find("\n" + name + " ");
    if (at == std::string::npos) return std::nullopt;
    return std::stod(reply->body.substr(at + name.size() + 2));
  };
  const auto pages = value("kavro_pages_run_total");
  const auto in_page = value("kavro_page_run_seconds_total");
  const auto waiting = value("kavro_worker_wait_seconds_total");
  const auto requests = value("kavro_page_request_seconds_count");
  const auto in_request = value("kavro_page_request_seconds_sum");
  if (!pages || !in_page || !waiting || !requests || !in_request) return std::nullopt;
  return HostTimes{*pages, *in_page, *waiting, *requests, *in_request};
}

HostTimes operator-(const HostTimes& a, const HostTimes& b) {
  return {a.pages - b.pages, a.in_page - b.in_page, a.waiting - b.waiting, a.requests - b.requests,
          a.in_request - b.in_request};
}

// Requests per second that `kClients` clients with kept-alive connections get answered as
// `answered` wants in g_seconds, each sending what `send` sends; a request answered otherwise
// counts in `*failed`, and its connection is made afresh.
double RunClients(
    const std::function<std::optional<testsupport::HttpReply>(testsupport::HttpConnection&)>& send,
    const std::function<bool(const testsupport::HttpReply&)>& answered, long* failed) {
  std::atomic<long> good{0};
  std::atomic<long> bad{0};
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::seconds(g_seconds);
  std::vector<std::thread> clients;
  clients.reserve(kClients);
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&] {
      std::unique_ptr<testsupport::HttpConnection> connection;
      while (std::chrono::steady_clock::now() < end) {
        if (!connection || !connection->connected()) {
          connection = std::make_unique<testsupport::HttpConnection>(g_env->port());
        }
        const auto reply = send(*connection);
        if (reply && answered(*reply)) {
          ++good;
        } else {
          ++bad;
          connection.reset();
        }
      }
    });
  }
  for (std::thread& t : clients) t.join();
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  *failed += bad;
  return static_cast<double>(good) / elapsed;
}

// Hand-outs served per second by the page host, each request a (member, address) pair never
// asked for before.
double RunHandOuts(long* failed_total) {
  return RunClients(
      [](testsupport::HttpConnection& connection) {
        return connection.Request("GET", NextHandOut(), {HandOutCookie()});
      },
      [](const testsupport::HttpReply& reply) {
        return reply.status == 200 && reply.body.rfind("ftp://", 0) == 0;
      },
      failed_total);
}

// Requests per second that the page host answers when the component refuses them before any
// statement (an empty id): what a hand-out costs besides its statements, the HTTP exchange, the
// host's hand-over to a worker and the component's call.
double RunRefusals() {
  long failed = 0;
  return RunClients(
      [](testsupport::HttpConnection& connection) {
        return connection.Request("GET", "/download?id=&id1=1", {});
      },
      [](const testsupport::HttpReply& reply) { return reply.status == 200; }, &failed);
}

// The statements of one charged hand-out, as the component runs them through the record-store
// layer (the pessimistic reads lock their rows), in one transaction per hand-out.
std::string PgbenchScript() {
  const std::string member = "('m' || :m)";
  return "\\set m random(0, " + std::to_string(kMembers - 1) +
         ")\n"
         "\\set a random(1, " +
         std::to_string(kAddresses) +
         ")\n"
         "\\set t random(1, " +
         std::to_string(kTitles) +
         ")\n"
         "BEGIN;\n"
         "SELECT filename, href_id, free FROM addr WHERE id = :a;\n"
         "UPDATE ziliao SET num1 = num1 + 1 WHERE id = :t RETURNING money1;\n"
         "SELECT dotime FROM log WHERE username = " +
         member +
         " AND addrid = :a ORDER BY id DESC LIMIT 1;\n"
         "SELECT u_mox, money_num, overtime, ctid FROM user_main WHERE username = " +
         member + " AND passwd = '" + kMemberPassword +
         "' FOR UPDATE;\n"
         "SELECT lasttime, servid, ctid FROM online WHERE name1 = " +
         member +
         " FOR UPDATE;\n"
         "UPDATE online SET lasttime = LOCALTIMESTAMP, servid = 1 WHERE name1 = " +
         member +
         ";\n"
         "SELECT servencryptname, servencryptpwd, tempurl, addr FROM serv WHERE id = 1;\n"
         "UPDATE user_main SET money_num = money_num - 1 WHERE username = " +
         member +
         " AND (money_num >= 1 OR money_num IS NULL) RETURNING money_num;\n"
         "INSERT INTO log (dotime, ip, movieid, addrid, servid, username, vhour, vday, vmonth, "
         "vyear, vweek) VALUES (LOCALTIMESTAMP, '127.0.0.1', :t, :a, 1, " +
         member +
         ", 12, 21, 12, 2026, 2);\n"
         "COMMIT;\n";
}

// Transactions per second of pgbench running PgbenchScript with 8 clients for g_seconds in protocol
// `mode` (simple, extended, prepared); 0 when pgbench fails (its output then goes to standard
// error).
double RunPgbench(const std::string& mode) {
  const std::string script = testsupport::ProcessDir() + "/handout.sql";
  testsupport::WriteFile(script, PgbenchScript());
  const std::string command = "PGPASSWORD='" + g_env->password() + "' " + Pgbench() + " -n -M " +
                              mode + " -c " + std::to_string(kClients) + " -j " +
                              std::to_string(kClients) + " -T " + std::to_string(g_seconds) +
                              " -f " + script + " -h " + g_env->socket() + " -U sa zumeo 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return 0;
  std::string output;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  const int status = pclose(pipe);
  std::smatch match;
  static const std::regex kTps(R"(tps = ([0-9.]+) \(without initial connection time\))");
  if (status != 0 || !std::regex_search(output, match, kTps)) {
    std::fprintf(stderr, "%s", output.c_str());
    return 0;
  }
  return std::stod(match[1].str());
}

// pgbench's fastest protocol mode for the script, each mode run once.
std::string FastestPgbenchMode() {
  std::string fastest = "extended";
  double best = 0;
  std::string tried;
  for (const char* mode : {"simple", "extended", "prepared"}) {
    g_env->ClearLog();
    const double tps = RunPgbench(mode);
    char line[64];
    std::snprintf(line, sizeof line, "%s%s %.0f/s", tried.empty() ? "" : ", ", mode, tps);
    tried += line;
    if (tps > best) {
      best = tps;
      fastest = mode;
    }
  }
  std::printf("pgbench modes: %s; the rounds use %s\n", tried.c_str(), fastest.c_str());
  return fastest;
}

// The machine's speed drifts (other machines share its cores): each round measures the two one
// right after the other, which goes first changing every round, and the ratio is the median of
// the rounds' own ratios.
void BM_HandOutsBesidePgbench(benchmark::State& state) {
  std::vector<double> handouts;
  std::vector<double> transactions;
  std::vector<double> ratios;
  HostTimes host_times;
  long failed = 0;
  for (auto _ : state) {
    const std::string mode = FastestPgbenchMode();
    for (int round = 0; round < g_rounds; ++round) {
      const bool pgbench_first = round % 2 == 1;
      double tps = 0;
      if (pgbench_first) {
        g_env->ClearLog();
        tps = RunPgbench(mode);
      }
      g_env->ClearLog();
      const std::optional<HostTimes> before = ReadHostTimes();
      handouts.push_back(RunHandOuts(&failed));
      const std::optional<HostTimes> after = ReadHostTimes();
      if (before && after) {
        const HostTimes run = *after - *before;
        host_times.pages += run.pages;
        host_times.in_page += run.in_page;
        host_times.waiting += run.waiting;
        host_times.requests += run.requests;
        host_times.in_request += run.in_request;
      }
      if (!pgbench_first) {
        g_env->ClearLog();
        tps = RunPgbench(mode);
      }
      transactions.push_back(tps);
      if (tps > 0) ratios.push_back(handouts.back() / tps);
    }
    state.SetIterationTime(2.0 * g_rounds * g_seconds);
  }
  if (failed > 0) state.SkipWithError("some hand-outs were not served");
  if (ratios.size() != handouts.size()) {
    state.SkipWithError("pgbench failed");
    return;
  }
  const double page = Median(handouts);
  const double pg = Median(transactions);
  const double ratio = Median(ratios);
  state.counters["handouts_per_s"] = page;
  state.counters["pgbench_tps"] = pg;
  state.counters["ratio"] = ratio;
  const std::string rounds = RoundsText(ratios, handouts, transactions, 0);
  std::printf(
      "page host: %.0f hand-outs/s; pgbench, the same statements in one transaction: "
      "%.0f/s; ratio %.2f, the median of the rounds' %s (goal >= 0.85)\n",
      page, pg, ratio, rounds.c_str());
  if (host_times.pages > 0 && host_times.requests > 0) {
    const double page_ms = 1000.0 * host_times.in_page / host_times.pages;
    const double wait_ms = 1000.0 * host_times.waiting / host_times.pages;
    const double request_ms = 1000.0 * host_times.in_request / host_times.requests;
    std::printf(
        "where a hand-out's time goes, by the host's /metrics: %.3f ms in the page, %.3f ms "
        "waiting for a worker, %.3f ms from request line to reply; %.3f ms for the client\n",
        page_ms, wait_ms, request_ms, 1000.0 * kClients / page);
  }
  const double refusals = RunRefusals();
  std::printf(
      "requests refused before any statement: %.0f/s, %.3f ms each with %d clients, where a "
      "hand-out takes %.3f ms and pgbench's transaction %.3f ms\n",
      refusals, 1000.0 * kClients / refusals, kClients, 1000.0 * kClients / page,
      1000.0 * kClients / pg);
}
BENCHMARK(BM_HandOutsBesidePgbench)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// threads + 2 clients that each send a request line and then one header line every 3 s.
void BM_HandOutBesideSlowClients(benchmark::State& state) {
  const int slow = kClients + 2;
  double waited = 0;
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> dribblers;
    dribblers.reserve(slow);
    for (int i = 0; i < slow; ++i) {
      dribblers.emplace_back([&, i] {
        testsupport::HttpConnection connection(g_env->port(), CrowdSource(i * kPerSourceAddress));
        connection.Send("GET /download?id=1&id1=1 HTTP/1.1\r\n");
        for (int line = 0; !stop; ++line) {
          for (int tick = 0; tick < 30 && !stop; ++tick) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
          }
          if (!connection.Send("X-Slow-" + std::to_string(line) + ": 1\r\n")) break;
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));  // all of them connected and waiting
    waited = TimeOneHandOut();
    stop = true;
    for (std::thread& t : dribblers) t.join();
    state.SetIterationTime(waited < 0 ? 40 : waited);
  }
  state.counters["seconds"] = waited;
  std::printf("a hand-out beside %d slow clients: %s\n", slow,
              waited < 0 ? "not answered within 40 s"
                         : (std::to_string(waited) + " s (goal < 1 s)").c_str());
}
BENCHMARK(BM_HandOutBesideSlowClients)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_HandOutBesideIdleConnections(benchmark::State& state) {
  double waited = 0;
  int opened = 0;
  for (auto _ : state) {
    std::vector<std::unique_ptr<testsupport::HttpConnection>> idle;
    for (int i = 0; i < kCrowd; ++i) {
      idle.push_back(std::make_unique<testsupport::HttpConnection>(g_env->port(), CrowdSource(i)));
      opened += idle.back()->connected() ? 1 : 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    waited = TimeOneHandOut();
    state.SetIterationTime(waited < 0 ? 40 : waited);
  }
  state.counters["seconds"] = waited;
  std::printf("a hand-out beside %d idle connections: %s\n", opened,
              waited < 0 ? "not answered within 40 s"
                         : (std::to_string(waited) + " s (goal < 1 s)").c_str());
}
BENCHMARK(BM_HandOutBesideIdleConnections)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// kCrowd connections made at once (500 threads), each sending one hand-out and reading its reply.
void BM_SimultaneousRequests(benchmark::State& state) {
  constexpr int kThreads = 500;
  std::atomic<int> answered{0};
  std::atomic<int> resets{0};
  std::atomic<int> other{0};
  double elapsed = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        std::vector<std::unique_ptr<testsupport::HttpConnection>> mine;
        for (int i = t; i < kCrowd; i += kThreads) {
          mine.push_back(
              std::make_unique<testsupport::HttpConnection>(g_env->port(), CrowdSource(i)));
          const std::string request = "GET " + NextHandOut() +
                                      " HTTP/1.1\r\nHost: x\r\nCookie: " + HandOutCookie().second +
                                      "\r\nConnection: close\r\n\r\n";
          mine.back()->Send(request);
        }
        for (auto& connection : mine) {
          const auto reply = connection->Read(std::chrono::seconds(180));
          if (reply && reply->status == 200) {
            ++answered;
          } else if (connection->error() == ECONNRESET || connection->error() == EPIPE) {
            ++resets;
          } else {
            ++other;
          }
        }
      });
    }
    for (std::thread& t : threads) t.join();
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(elapsed);
  }
  state.counters["answered"] = answered.load();
  state.counters["resets"] = resets.load();
  state.counters["other_failures"] = other.load();
  std::printf("%d simultaneous hand-outs: %d answered, %d reset, %d failed otherwise, in %.1f s\n",
              kCrowd, answered.load(), resets.load(), other.load(), elapsed);
}
BENCHMARK(BM_SimultaneousRequests)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string backend = "--backend=pg";
  args.push_back(backend.data());
  std::vector<char*> kept;
  for (char* arg : args) {
    if (std::strncmp(arg, "--seconds=", 10) == 0) {
      g_seconds = std::atoi(arg + 10);
    } else if (std::strncmp(arg, "--rounds=", 9) == 0) {
      g_rounds = std::atoi(arg + 9);
    } else if (std::strncmp(arg, "--conn-options=", 15) == 0) {
      g_conn_options = arg + 15;
    } else {
      kept.push_back(arg);
    }
  }
  int count = static_cast<int>(kept.size());
  kept.push_back(nullptr);
  try {
    testsupport::InitTestProcess(&count, kept.data());
    benchmark::Initialize(&count, kept.data());
    Environment env;
    g_env = &env;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_env = nullptr;
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "component_bench: %s\n", e.what());
    return 1;
  }
}
