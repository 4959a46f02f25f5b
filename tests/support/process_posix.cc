// Children by fork and execve, their output through non-blocking pipes, and temporary folders by
// mkdtemp.
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/test_env.h"

// POSIX leaves this declaration to the program; Child copies its environment from here.
extern char** environ;

namespace testsupport {

struct Child::Handles {
  int out_fd = -1;
  int err_fd = -1;
};

namespace {

// Reads until the pipe is empty (read gives -1, EAGAIN) or ended (0). The descriptor must be
// non-blocking, or the loop would hang once a living child has nothing more to say.
std::string ReadAvailable(int fd, bool* closed) {
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) *closed = true;
    break;
  }
  return out;
}

// The shell's convention: exit 3 gives 3, a death by SIGKILL (9) gives 137.
int StatusCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

Child::Child(const std::string& program, const std::vector<std::string>& args,
             const std::map<std::string, std::string>& env, const std::string& cwd) {
  // Everything the child needs is built before fork: only async-signal-safe calls after it.
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    // An inherited variable that `env` also names is left out, so that no name appears twice: with
    // TZ=CET inherited and TZ given as UTC, only TZ=UTC reaches the child.
    if (env.count(name) == 0) env_strings.push_back(entry);
  }
  for (const auto& [name, value] : env) {
    env_strings.push_back(name);
    env_strings.back().append("=").append(value);
  }
  std::vector<char*> envp;
  envp.reserve(env_strings.size() + 1);
  // Pointers are taken only when env_strings is complete: growing it afterwards would move the
  // strings and leave these dangling. The same holds for arg_strings below. Both arrays end in a
  // null pointer, as execve requires.
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> arg_strings{program};
  arg_strings.insert(arg_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(arg_strings.size() + 1);
  for (auto& s : arg_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  int out[2];
  int err[2];
  // Close-on-exec keeps these ends out of other programs this process starts; a stray write end
  // held there would delay end of file here.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // A test killed on its timeout takes its programs (servers, X) with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A blocked signal stays blocked across execve, so the mask is cleared for the child to
    // receive what Signal sends.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The copies made by dup2 do not carry close-on-exec, so they survive execve while the
    // original pipe ends close.
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    const int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, STDIN_FILENO);
    // _exit skips the exit handlers and buffered output copied from the parent. Wait reports 126
    // for a folder that cannot be entered, 127 for a program that cannot be run.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    // execve searches no PATH, so `program` must be a path; a relative one is resolved after the
    // chdir.
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // While the parent held a write end, the pipe would never report its end.
  close(out[1]);
  close(err[1]);
  handles_ = std::make_unique<Handles>(Handles{out[0], err[0]});
  fcntl(handles_->out_fd, F_SETFL, O_NONBLOCK);
  fcntl(handles_->err_fd, F_SETFL, O_NONBLOCK);
}

Child::~Child() {
  // running() also reaps a child that has already ended; otherwise the kill is followed by a
  // waitpid, so no zombie remains.
  if (running()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (handles_ && handles_->out_fd >= 0) close(handles_->out_fd);
  if (handles_ && handles_->err_fd >= 0) close(handles_->err_fd);
}

// Moves what has arrived into out_ and err_, which only grow. It must be called while waiting: a
// child that fills a pipe blocks in write and would never finish.
void Child::Drain() {
  bool closed = false;
  if (!handles_) return;
  if (handles_->out_fd >= 0) out_ += ReadAvailable(handles_->out_fd, &closed);
  if (handles_->err_fd >= 0) err_ += ReadAvailable(handles_->err_fd, &closed);
}

bool Child::WaitForStderr(const std::string& needle, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    Drain();
    if (err_.find(needle) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (!running()) {
      // The child may have written its last lines between the Drain above and its end, so the
      // output is read once more before giving up.
      Drain();
      return err_.find(needle) != std::string::npos;
    }
    // Wakes early on output, and at least every 20 ms to look at the deadline and the child again.
    pollfd fds[2] = {{handles_->out_fd, POLLIN, 0}, {handles_->err_fd, POLLIN, 0}};
    poll(fds, 2, 20);
  }
}

std::string Child::Stdout() {
  Drain();
  return out_;
}

std::string Child::Stderr() {
  Drain();
  return err_;
}

void Child::Signal(int signal_number) {
  if (running()) kill(pid_, signal_number);
}

int Child::ThreadsWaitingOnOneDescriptor(bool with_logins) const {
  int waiting = 0;
  std::error_code error;
  const std::string tasks = "/proc/" + std::to_string(pid_) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream in(task.path() / "syscall");
    // "<number> <argument 1> <argument 2> <argument 3> ...": on x86-64 poll(fds, 1, timeout)
    // reads "7 <fds> 0x1 <timeout>", the timeout -1 for none.
    std::string number;
    std::string fds;
    std::string count;
    std::string timeout;
    // A thread that is not in a system call gives a line without these fields and is skipped, as
    // is one that ended meanwhile.
    if (!(in >> number >> fds >> count >> timeout) || number != "7" || count != "0x1") continue;
    const long long ms = std::stoll(timeout, nullptr, 16);
    // The timeout is an int shown as 32 bits, so -1 reads 0xffffffff. A wait of 0x3e8 (1000 ms)
    // counts only with `with_logins`, one of 0x1f4 (500 ms) never.
    if (ms == 0xffffffffLL || (with_logins && ms >= 1000)) ++waiting;
  }
  return waiting;
}

// Reaps the child when it has ended and keeps its code in status_. Once that is set waitpid is not
// called again: the system may have given the pid to another process, which Signal and the
// destructor must not hit.
bool Child::running() {
  if (status_ != -1 || pid_ <= 0) return false;
  int status = 0;
  const pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    status_ = StatusCode(status);
    return false;
  }
  return r == 0;
}

int Child::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (running()) {
    Drain();
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
      // -2 marks a child killed on timeout: unlike -1 it tells running() that the child is already
      // reaped, and a later Wait turns it back into -1.
      status_ = -2;
      Drain();
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Drain();
  return status_ == -2 ? -1 : status_;
}

// Children started afterwards inherit the change, as the constructor copies the environment at
// that moment.
void SetEnv(const std::string& name, const std::string& value) {
  setenv(name.c_str(), value.c_str(), 1);
}

void UnsetEnv(const std::string& name) { unsetenv(name.c_str()); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  // An empty file makes this insertion set the stream's fail bit, but str() still returns the
  // empty string.
  bytes << in.rdbuf();
  return bytes.str();
}

// The kernel's link holds an absolute path, so a child can be started from it whatever the current
// folder or argv[0].
std::string ThisProgram() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

TempDir::TempDir() {
  std::string base =
      ProcessDir().empty() ? std::filesystem::temp_directory_path().string() : ProcessDir();
  std::string pattern = base + "/dir.XXXXXX";
  // mkdtemp replaces the six X's in place and creates the folder for this user only, so `pattern`
  // holds the final name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Symbolic links inside are removed, not followed; the error code keeps the destructor from
  // throwing.
  std::filesystem::remove_all(path_, ignored);
}

// The target is not checked, so a dangling link can be made; an existing `link` gives false.
bool MakeSymbolicLink(const std::string& target, const std::string& link) {
  return symlink(target.c_str(), link.c_str()) == 0;
}

bool MakeFifo(const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }

}  // namespace testsupport
