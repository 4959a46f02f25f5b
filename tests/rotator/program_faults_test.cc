// A built rotation program against what others on the machine can do to it without any right of
// the program's: keep the lock of a server's folder, or let the program's standard error go
// nowhere (a log collector that died). Neither holds up the program nor ends it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/rotator/site.h"
#include "tests/support/process.h"
#include "tests/support/test_env.h"

extern char** environ;

namespace rotatortest {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

constexpr int kLongPeriod = 100;  // only a forced pass renews these servers

int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Whether process `pid` has the folder `folder` open: a writer does while it waits for the
// folder's lock.
bool HasOpen(pid_t pid, const std::string& folder) {
  std::error_code error;
  const fs::path target = fs::canonical(folder, error);
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code unreadable;
    if (fs::read_symlink(entry.path(), unreadable) == target) return true;
  }
  return false;
}

// SIGTERM while a pass waits for the lock of a server's folder, which someone who may merely read
// the folder keeps (flock), ends the program at once, long before the wait's own bound (the
// default FolderLockTimeout, 30 s): the wait is given up, the server told as not written, nothing
// is published for it, and the status is 0.
TEST(ProgramFaultTest, SigtermDuringAWaitForAServersFolderLockEndsTheProgramAtOnce) {
  for (const char* program : {"kavrosync", "kavrosvc"}) {
    SCOPED_TRACE(program);
    Site site(program);
    const std::string real = site.ServerFolder("real1", /*with_users=*/true);
    site.AddStreamingServer("real1", real, kLongPeriod, "/x");
    const double last_change = Now() - 1;
    site.AddServRow(1, "real1", last_change, "member", "old");
    const int users = open((real + "/users").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(users, 0);
    ASSERT_EQ(flock(users, LOCK_EX), 0);

    auto child = site.Start();
    child->Signal(SIGUSR1);  // the service build renews every server at every event
    const bool waiting =
        WaitUntil([&] { return HasOpen(child->pid(), real + "/users"); }, seconds(20));
    const auto asked = steady_clock::now();
    child->Signal(SIGTERM);
    const int status = child->Wait(seconds(10));
    const auto took = std::chrono::duration_cast<milliseconds>(steady_clock::now() - asked);
    close(users);
    ASSERT_TRUE(waiting) << "the pass never waited for the lock: " << child->Stderr();
    EXPECT_EQ(status, 0) << child->Stderr();
    std::printf("ended %lld ms after SIGTERM\n", static_cast<long long>(took.count()));
    const std::string err = child->Stderr();
    EXPECT_NE(err.find(std::string(program) + ": error " + std::to_string(ECANCELED) +
                       ": streaming server real1: cannot lock the folder of the user file in " +
                       real + "/users: the program stopped waiting for the lock\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(CountOf(err, ": error "), 1) << err;
    EXPECT_EQ(site.ReadServ(1).servencryptpwd, "old");
    EXPECT_TRUE(fs::is_empty(real + "/users"));
    site.ExpectNoSecretsIn(child->Stdout() + err);
  }
}

// The program started with its standard error a pipe whose reader has gone; -1 if it cannot be.
pid_t StartWithStandardErrorGone(const Site& site) {
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) return -1;
  close(pipe_ends[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, "/");
  std::vector<std::string> variables = {"ODBCSYSINI=" + testsupport::OdbcSysIniDir(),
                                        std::string("TZ=") + kSiteZone};
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string text = *variable;
    if (text.rfind("ODBCSYSINI=", 0) != 0 && text.rfind("TZ=", 0) != 0) variables.push_back(text);
  }
  std::vector<char*> envp;
  envp.reserve(variables.size() + 1);
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::string program = site.program_path();
  std::string headless = "--headless";
  char* argv[] = {program.data(), headless.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_ends[1]);
  return pid;
}

// Whether process `pid` blocks SIGUSR1 (and so takes it as its loop's event, not as its end).
bool TakesSigusr1(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigBlk:", 0) == 0) {
      return (std::strtoull(line.c_str() + 7, nullptr, 16) >> (SIGUSR1 - 1)) & 1;
    }
  }
  return false;
}

// Its exit status, or 128 + the signal that ended it; -1 when it is still running after
// `timeout` (it is then killed).
int WaitFor(pid_t pid, milliseconds timeout) {
  const auto end = steady_clock::now() + timeout;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    usleep(20000);
  }
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// Standard error a pipe whose reader has gone fails every log line (EPIPE): every pass runs to
// its end all the same, and the program ends when asked to, with status 0, not killed by SIGPIPE.
TEST(ProgramFaultTest, AStandardErrorWhoseReaderHasGoneEndsNoPass) {
  Site site("kavrosync");
  const std::string real = site.ServerFolder("real1", true);
  const std::string ftp = site.ServerFolder("ftp1", false);
  site.AddStreamingServer("real1", real, kLongPeriod, "/x");
  site.AddFtpServer("ftp1", ftp, 1, 50);
  site.AddServRow(1, "real1", Now() - 1, "member", "old");
  site.AddServRow(2, "ftp1", Now() - 1, "kavro0000000000", kFtpPlainPassword);
  const pid_t pid = StartWithStandardErrorGone(site);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(WaitUntil([&] { return TakesSigusr1(pid); }, seconds(10)));
  for (int pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE("pass " + std::to_string(pass));
    const double real_before = site.ReadServ(1).times.AsDateTime();
    const double ftp_before = site.ReadServ(2).times.AsDateTime();
    kill(pid, SIGUSR1);
    // The FTP server comes after the streaming one: its row is the pass's last.
    EXPECT_TRUE(WaitUntil(
        [&] {
          return site.ReadServ(1).times.AsDateTime() != real_before &&
                 site.ReadServ(2).times.AsDateTime() != ftp_before;
        },
        seconds(20)));
  }
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitFor(pid, seconds(20)), 0);
  EXPECT_EQ(testsupport::ReadFile(real + "/users/member").rfind(site.ReadServ(1).servencryptpwd, 0),
            0u);
  EXPECT_TRUE(testsupport::FileExists(ftp + "/ServUDaemon.ini"));
}

}  // namespace
}  // namespace rotatortest
