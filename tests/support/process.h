// Child: a built program run by an end-to-end test, with its own environment and folder, its
// standard output and error collected, signals sent and its end awaited. A child still running
// when the object goes is killed. On Windows there are no signals: SIGKILL ends the child
// (TerminateProcess), and a program is asked for anything else through its window.
#ifndef KAVRO_TESTS_SUPPORT_PROCESS_H_
#define KAVRO_TESTS_SUPPORT_PROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class Child {
 public:
  // Starts `program` with `args`; `env` entries are added to (or replace) this process's
  // environment; `cwd` empty keeps the current folder.
  Child(const std::string& program, const std::vector<std::string>& args,
        const std::map<std::string, std::string>& env = {}, const std::string& cwd = "");
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }

  // Waits until standard error holds `needle`; false after `timeout`.
  bool WaitForStderr(const std::string& needle, std::chrono::milliseconds timeout);
  std::string Stdout();
  std::string Stderr();

  // Throws std::logic_error on Windows for any signal but SIGKILL.
  void Signal(int signal_number);

  // How many of the child's threads wait in poll() on one descriptor without a time limit: each
  // is a statement waiting on its database connection, where the programs' own loops and helper
  // threads wait on several descriptors, on a lock, or for a moment. `with_logins` counts the
  // waits for a second or more too: a login waits for its login timeout. From /proc (Linux,
  // x86-64; not on Windows).
  int ThreadsWaitingOnOneDescriptor(bool with_logins = false) const;

  // Waits for the end: the exit status, or 128 + signal for a killed child; -1 after `timeout`
  // (the child is then killed).
  int Wait(std::chrono::milliseconds timeout);
  bool running();

 private:
  // What the system keeps of the child: its process and the read ends of its output.
  struct Handles;

  void Drain();
  pid_t pid_ = -1;
  std::unique_ptr<Handles> handles_;
  std::string out_;
  std::string err_;
  int status_ = -1;
};

// This test program started again as a child that runs only the test `name` (which may be one
// of the DISABLED_ ones a plain run leaves out), with `env` added: for what a test must show in a
// second process. Its end and its output are the caller's to await.
std::unique_ptr<Child> StartTestInChild(const std::string& name,
                                        const std::map<std::string, std::string>& env = {});

// The running program's own file.
std::string ThisProgram();

// Sets the variable `name` of this process's environment to `value`, or removes it.
void SetEnv(const std::string& name, const std::string& value);
void UnsetEnv(const std::string& name);

// A UTF-8 path as std::filesystem takes it (a std::string would be read in Windows' ANSI code
// page, which cannot hold every name).
std::filesystem::path PathOf(const std::string& utf8);

// Small file helpers for fixtures; paths are UTF-8. ReadFile shares the file's deletion with a
// writer that replaces it meanwhile (on Windows, where that must be asked for).
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

// What the file tests put where a server's file or folder should be: a symbolic link at `link`
// naming `target` (a file or a folder), a FIFO at `path`. On Windows under Wine they are the host's
// own, made by its ln and mkfifo, as a local user would make them beside a site; elsewhere on
// Windows there is no FIFO and a link takes a right the tests do not have. False where the fixture
// cannot be made, for the test to skip that case.
bool MakeSymbolicLink(const std::string& target, const std::string& link);
bool MakeFifo(const std::string& path);

// A fresh folder under ProcessDir(), removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace testsupport

#endif  // KAVRO_TESTS_SUPPORT_PROCESS_H_
