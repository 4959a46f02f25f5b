// The FTP account writer's use of the profile functions on a grown ServUDaemon.ini: a slot search
// that reads User1 ... User2000 (1999 taken), then one account's ten entries as one batch.
// Measured against its floor, the least any writer must do: read the file once and replace it
// once, with the same durability (a new file flushed, renamed over the old one, the folder
// flushed). The two run in paired rounds, which one goes first changing every round; the ratio is
// the median of the rounds' own ratios (goal: at most 1.5). They are also timed apart.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/paired_rounds.h"
#include "platform/files/atomic_file.h"
#include "platform/files/file_watch.h"
#include "platform/files/profile.h"

namespace {

constexpr int kTaken = 1999;
constexpr char kFree[] = "unknown value";

std::string AccountName(int n) { return "kavro" + std::to_string(1000000000 + n); }

// The file as the writer leaves it after 1999 accounts: the registrations in [Domain1] at the
// top, then one section of nine entries per account.
std::string Fixture() {
  std::string bytes = "[Domain1]\r\n";
  for (int n = 1; n <= kTaken; ++n) {
    bytes += "User" + std::to_string(n) + "=" + AccountName(n) + "|1|1098956100\r\n";
  }
  for (int n = 1; n <= kTaken; ++n) {
    bytes += "[USER=" + AccountName(n) + "|1]\r\n";
    bytes += "Password=ab0123456789ABCDEF0123456789ABCDEF\r\n";
    bytes += "HomeDir=/srv/ftp/films\r\n";
    bytes += "RelPaths=1\r\n";
    bytes += "Expire=1098956100\r\n";
    bytes += "MaxUsersLoginPerIP=2\r\n";
    bytes += "SpeedLimitDown=51200\r\n";
    bytes += "TimeOut=600\r\n";
    bytes += "MaxNrUsers=100\r\n";
    bytes += "Access1=/srv/ftp/films|RP\r\n";
  }
  return bytes;
}

std::vector<platform::ProfileWrite> AccountEntries(int slot, const std::string& name) {
  const std::string section = "USER=" + name + "|1";
  return {
      {"Domain1", "User" + std::to_string(slot), name + "|1|1098967000"},
      {section, "Password", "ab0123456789ABCDEF0123456789ABCDEF"},
      {section, "HomeDir", "/srv/ftp/films"},
      {section, "RelPaths", "1"},
      {section, "Expire", "1098967000"},
      {section, "MaxUsersLoginPerIP", "2"},
      {section, "SpeedLimitDown", "51200"},
      {section, "TimeOut", "600"},
      {section, "MaxNrUsers", "100"},
      {section, "Access1", "/srv/ftp/films|RP"},
  };
}

class Folder {
 public:
  Folder() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/profile_bench.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~Folder() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Puts the fixture back as a new file (a new inode), as the FTP server's own rewrite would.
void ResetFile(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + ".reset";
  FILE* out = std::fopen(temporary.c_str(), "wb");
  if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
    throw std::runtime_error("cannot write the fixture");
  }
  std::fclose(out);
  std::rename(temporary.c_str(), path.c_str());
}

std::string ReadWhole(const std::string& path) {
  std::string bytes;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot read the fixture");
  char buffer[65536];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
  close(fd);
  return bytes;
}

// The writer's work: the slot search, then the new account as one batch. False when it did not
// go as the fixture says it must.
bool SlotSearchAndAccountBatch(const std::string& file) {
  int slot = 0;
  for (int n = 1; n <= 2000; ++n) {
    slot = n;
    std::string v = platform::GetProfileText("Domain1", "User" + std::to_string(n), kFree, file);
    if (v == kFree) break;
  }
  return slot == 2000 &&
         platform::WriteProfileBatchText(AccountEntries(slot, AccountName(5000)), file) != 0;
}

// The least any writer must do: read the file once and replace it once, as durably.
bool ReadOnceReplaceOnce(const std::string& file) {
  std::string bytes = ReadWhole(file);
  bytes += "[USER=kavro1000005000|1]\r\nPassword=ab0123456789ABCDEF0123456789ABCDEF\r\n";
  return !platform::TryReplaceFile(file, bytes);
}

// Medians of five repetitions, which a slow flush of the disk moves least.
void Medians(benchmark::internal::Benchmark* benchmark) {
  benchmark->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
}

// The writer's file in a folder of its own, and the fixture it is put back to.
struct Scene {
  Folder folder;
  std::string file = folder.path() + "/ServUDaemon.ini";
  std::string fixture = Fixture();
};

// Times `work` on a freshly put back file, the putting back left out.
void TimeAfterEachReset(benchmark::State& state, bool (*work)(const std::string&)) {
  Scene scene;
  for (auto _ : state) {
    state.PauseTiming();
    ResetFile(scene.file, scene.fixture);
    state.ResumeTiming();
    if (!work(scene.file)) state.SkipWithError("the work failed");
  }
  state.counters["file_bytes"] = static_cast<double>(scene.fixture.size());
}

void BM_SlotSearchAndAccountBatch(benchmark::State& state) {
  TimeAfterEachReset(state, SlotSearchAndAccountBatch);
}
BENCHMARK(BM_SlotSearchAndAccountBatch)->Apply(Medians)->UseRealTime();

void BM_ReadOnceReplaceOnce(benchmark::State& state) {
  TimeAfterEachReset(state, ReadOnceReplaceOnce);
}
BENCHMARK(BM_ReadOnceReplaceOnce)->Apply(Medians)->UseRealTime();

// The two above in paired rounds, which goes first changing with every round, so that the disk's
// flush time, which drifts between benchmarks by a factor of two, and whatever one leaves behind
// for the next weigh on both alike. The time is the writer's; the counter "ratio" is the median of
// the rounds' own ratios of writer to floor.
void BM_WriterAgainstFloorInTurns(benchmark::State& state) {
  Scene scene;
  using Clock = std::chrono::steady_clock;
  auto timed = [&](bool (*work)(const std::string&)) {
    ResetFile(scene.file, scene.fixture);
    const Clock::time_point start = Clock::now();
    if (!work(scene.file)) state.SkipWithError("the work failed");
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  std::vector<double> ratios;
  std::vector<double> floors;
  bool floor_first = true;
  for (auto _ : state) {
    double floor = floor_first ? timed(ReadOnceReplaceOnce) : 0;
    const double writer = timed(SlotSearchAndAccountBatch);
    if (!floor_first) floor = timed(ReadOnceReplaceOnce);
    floor_first = !floor_first;
    state.SetIterationTime(writer);
    if (floor > 0) ratios.push_back(writer / floor);
    floors.push_back(floor);
  }
  if (!ratios.empty()) {
    state.counters["ratio"] = bench::Median(ratios);
    state.counters["floor_ms"] = bench::Median(floors) * 1000;
  }
}
BENCHMARK(BM_WriterAgainstFloorInTurns)->Apply(Medians)->UseManualTime()->MinTime(0.5);

// For comparison: what a status check of the file on every read would cost, which the cache no
// longer needs while the file's watch has seen nothing happen to it.
void BM_TwoThousandStatusChecks(benchmark::State& state) {
  Scene scene;
  ResetFile(scene.file, scene.fixture);
  struct stat status;
  for (auto _ : state) {
    for (int n = 1; n <= 2000; ++n) benchmark::DoNotOptimize(stat(scene.file.c_str(), &status));
  }
}
BENCHMARK(BM_TwoThousandStatusChecks)->Apply(Medians)->UseRealTime();

// What the reads of a slot search cannot do without: before each read, learning whether anything
// has happened to the file since the last one (a change by another program, the FTP server
// itself, must show at the very next read), which costs one system call on the file's watch.
void BM_TwoThousandChangeChecks(benchmark::State& state) {
  Scene scene;
  ResetFile(scene.file, scene.fixture);
  if (!platform::WatchFile(scene.file.c_str())) state.SkipWithError("the file cannot be watched");
  for (auto _ : state) {
    for (int n = 1; n <= 2000; ++n) benchmark::DoNotOptimize(platform::CurrentChangeEpochs());
  }
}
BENCHMARK(BM_TwoThousandChangeChecks)->Apply(Medians)->UseRealTime();

// Prints as usual, then the ratios of this run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // With repetitions, the median.
    for (const Run& run : runs) {
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (single || run.aggregate_name == "median") {
        times_[run.run_name.function_name] = run.GetAdjustedRealTime();
        auto ratio = run.counters.find("ratio");
        if (ratio != run.counters.end()) in_turns_ = ratio->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (in_turns_ > 0) {
      std::printf(
          "slot search + batch / read once + replace once, median of paired rounds: %.2f "
          "(goal: at most 1.5)\n",
          in_turns_);
    }
    auto profile = times_.find("BM_SlotSearchAndAccountBatch");
    auto floor = times_.find("BM_ReadOnceReplaceOnce");
    auto checks = times_.find("BM_TwoThousandStatusChecks");
    auto change_checks = times_.find("BM_TwoThousandChangeChecks");
    if (profile != times_.end() && floor != times_.end() && floor->second > 0) {
      std::printf("the same, from the two benchmarks run apart: %.2f\n",
                  profile->second / floor->second);
      if (change_checks != times_.end()) {
        std::printf("2000 change checks alone, which the search's reads need: %.2f of the floor\n",
                    change_checks->second / floor->second);
      }
      if (checks != times_.end()) {
        std::printf("2000 status checks alone, for comparison: %.2f\n",
                    checks->second / floor->second);
      }
    }
  }

 private:
  std::map<std::string, double> times_;
  double in_turns_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
