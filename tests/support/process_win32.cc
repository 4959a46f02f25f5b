// Children by CreateProcessW with their output on pipes, read as far as it has come
// (PeekNamedPipe), and temporary folders by CreateDirectoryW under a name of the process's own.
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
#include <thread>

#include "base/wide_text.h"
#include "platform/command_line_win32.h"
#include "tests/support/process.h"
#include "tests/support/test_env.h"

namespace testsupport {

struct Child::Handles {
  HANDLE process = nullptr;
  HANDLE out = nullptr;
  HANDLE err = nullptr;
};

namespace {

// SIGKILL's number, which Windows' headers do not define.
constexpr int kKill = 9;

// This process's environment with `env` added or replaced, as CreateProcessW takes it. Names
// compare without regard to case, as Windows compares them.
std::wstring EnvironmentBlock(const std::map<std::string, std::string>& env) {
  std::map<std::wstring, std::wstring> wide;
  for (const auto& [name, value] : env) wide[base::WideFromUtf8(name)] = base::WideFromUtf8(value);
  auto listed = [&](const std::wstring& entry) {
    const std::wstring name = entry.substr(0, entry.find(L'=', 1));
    for (const auto& [given, value] : wide) {
      if (CompareStringOrdinal(given.c_str(), static_cast<int>(given.size()), name.c_str(),
                               static_cast<int>(name.size()), TRUE) == CSTR_EQUAL) {
        return true;
      }
    }
    return false;
  };
  std::wstring block;
  wchar_t* strings = GetEnvironmentStringsW();
  for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
    if (!listed(entry)) block.append(entry).push_back(L'\0');
  }
  FreeEnvironmentStringsW(strings);
  for (const auto& [name, value] : wide)
    block.append(name).append(L"=").append(value).push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

// A pipe whose write end the child inherits; the read end stays ours.
void OutputPipe(HANDLE* read, HANDLE* write) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  if (!CreatePipe(read, write, &inherit, 0) ||
      !SetHandleInformation(*read, HANDLE_FLAG_INHERIT, 0)) {
    throw std::runtime_error("CreatePipe failed");
  }
}

std::string ReadAvailable(HANDLE pipe) {
  std::string out;
  DWORD waiting = 0;
  while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) {
    std::string piece(waiting, '\0');
    DWORD got = 0;
    if (!::ReadFile(pipe, piece.data(), waiting, &got, nullptr) || got == 0) break;
    out.append(piece, 0, got);
  }
  return out;
}

}  // namespace

Child::Child(const std::string& program, const std::vector<std::string>& args,
             const std::map<std::string, std::string>& env, const std::string& cwd)
    : handles_(std::make_unique<Handles>()) {
  std::wstring command_line = platform::QuotedArgument(base::WideFromUtf8(program));
  for (const std::string& arg : args)
    command_line += L" " + platform::QuotedArgument(base::WideFromUtf8(arg));
  std::wstring environment = EnvironmentBlock(env);
  const std::wstring folder = base::WideFromUtf8(cwd);

  HANDLE out_write = nullptr;
  HANDLE err_write = nullptr;
  OutputPipe(&handles_->out, &out_write);
  OutputPipe(&handles_->err, &err_write);
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nothing;
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  PROCESS_INFORMATION started{};
  const BOOL made = CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                                   CREATE_UNICODE_ENVIRONMENT, environment.data(),
                                   cwd.empty() ? nullptr : folder.c_str(), &startup, &started);
  const DWORD error = GetLastError();
  CloseHandle(out_write);
  CloseHandle(err_write);
  if (nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
  if (!made) {
    throw std::runtime_error("cannot start " + program + ": Windows error " +
                             std::to_string(error));
  }
  CloseHandle(started.hThread);
  handles_->process = started.hProcess;
  pid_ = static_cast<pid_t>(started.dwProcessId);
}

Child::~Child() {
  if (running()) {
    TerminateProcess(handles_->process, 128 + kKill);
    WaitForSingleObject(handles_->process, INFINITE);
  }
  for (HANDLE handle : {handles_->process, handles_->out, handles_->err}) {
    if (handle != nullptr) CloseHandle(handle);
  }
}

void Child::Drain() {
  out_ += ReadAvailable(handles_->out);
  err_ += ReadAvailable(handles_->err);
}

bool Child::WaitForStderr(const std::string& needle, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    Drain();
    if (err_.find(needle) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (!running()) {
      Drain();
      return err_.find(needle) != std::string::npos;
    }
    WaitForSingleObject(handles_->process, 20);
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
  if (signal_number != kKill) {
    throw std::logic_error("no signal " + std::to_string(signal_number) +
                           " on Windows: ask the program through its window");
  }
  if (running()) TerminateProcess(handles_->process, 128 + kKill);
}

bool Child::running() {
  if (status_ != -1 || handles_->process == nullptr) return false;
  if (WaitForSingleObject(handles_->process, 0) == WAIT_TIMEOUT) return true;
  DWORD code = 0;
  GetExitCodeProcess(handles_->process, &code);
  status_ = static_cast<int>(code);
  return false;
}

int Child::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (running()) {
    Drain();
    if (std::chrono::steady_clock::now() >= deadline) {
      TerminateProcess(handles_->process, 128 + kKill);
      WaitForSingleObject(handles_->process, INFINITE);
      status_ = -2;
      Drain();
      return -1;
    }
    WaitForSingleObject(handles_->process, 10);
  }
  Drain();
  return status_ == -2 ? -1 : status_;
}

// Through the C runtime, which keeps the environment that getenv reads, and tells the system.
void SetEnv(const std::string& name, const std::string& value) {
  _putenv_s(name.c_str(), value.c_str());
  SetEnvironmentVariableW(base::WideFromUtf8(name).c_str(), base::WideFromUtf8(value).c_str());
}

void UnsetEnv(const std::string& name) {
  _putenv_s(name.c_str(), "");
  SetEnvironmentVariableW(base::WideFromUtf8(name).c_str(), nullptr);
}

// As a reader that shares the file's deletion reads it (the record-store and profile layers' own
// readers do): a writer may replace the file meanwhile.
std::string ReadFile(const std::string& path) {
  const HANDLE file = CreateFileW(base::WideFromUtf8(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot read " + path);
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
    bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

std::string ThisProgram() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) throw std::runtime_error("GetModuleFileNameW failed");
    if (length < path.size()) return base::Utf8FromWide(path.substr(0, length));
    path.resize(path.size() * 2);
  }
}

TempDir::TempDir() {
  static std::atomic<unsigned long> counter{0};
  const std::filesystem::path base =
      ProcessDir().empty() ? std::filesystem::temp_directory_path() : PathOf(ProcessDir());
  std::random_device random;
  for (int attempt = 0;; ++attempt) {
    const std::wstring name = L"dir." + std::to_wstring(GetCurrentProcessId()) + L"." +
                              std::to_wstring(counter++) + L"." + std::to_wstring(random());
    const std::filesystem::path candidate = base / name;
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = base::Utf8FromWide(candidate.wstring());
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS || attempt == 100) {
      throw std::runtime_error("cannot make a folder in " + base::Utf8FromWide(base.wstring()));
    }
  }
}

namespace {

// The host's path of a Windows one, under Wine; empty elsewhere.
std::string HostPath(const std::string& path) {
  using ToHost = char* (*)(const wchar_t*);
  const auto to_host = reinterpret_cast<ToHost>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (to_host == nullptr) return std::string();
  char* host = to_host(base::WideFromUtf8(path).c_str());
  if (host == nullptr) return std::string();
  std::string result = host;
  HeapFree(GetProcessHeap(), 0, host);
  return result;
}

// Whether a folder lists `path`: also a dangling link or a FIFO, which cannot be opened.
bool Listed(const std::string& path) {
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(base::WideFromUtf8(path).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

// Set once a fixture of the host's was made: folders then go by the host's rm, which follows no
// link (the C runtime's removal would walk into a link to a folder and find no end).
std::atomic<bool> host_fixtures{false};

// Starts a program of the host (Wine runs it as the host's own process, whose end and status it
// cannot tell), then waits until `done`, for ten seconds at most.
bool RunOnHost(const std::string& program, const std::vector<std::string>& args,
               const std::function<bool()>& done) {
  std::wstring command = platform::QuotedArgument(base::WideFromUtf8(program));
  for (const std::string& arg : args)
    command += L" " + platform::QuotedArgument(base::WideFromUtf8(arg));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(base::WideFromUtf8("Z:" + program).c_str(), command.data(), nullptr, nullptr,
                      FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (done()) return true;
    Sleep(10);
  }
  return false;
}

}  // namespace

TempDir::~TempDir() {
  if (host_fixtures.load()) {
    const std::string host = HostPath(path_);
    if (!host.empty()) RunOnHost("/bin/rm", {"-rf", host}, [&] { return !Listed(path_); });
  }
  std::error_code ignored;
  std::filesystem::remove_all(PathOf(path_), ignored);
}

bool MakeSymbolicLink(const std::string& target, const std::string& link) {
  // A link of the host's that names nothing is not there at all for a Windows program under Wine.
  if (!UnderWine() || !Listed(target)) return false;
  const std::string host_target = HostPath(target);
  const std::string host_link = HostPath(link);
  if (host_target.empty() || host_link.empty()) return false;
  host_fixtures.store(true);
  return RunOnHost("/bin/ln", {"-s", host_target, host_link}, [&] { return Listed(link); });
}

bool MakeFifo(const std::string& path) {
  if (!UnderWine()) return false;
  const std::string host = HostPath(path);
  if (host.empty()) return false;
  host_fixtures.store(true);
  return RunOnHost("/usr/bin/mkfifo", {host}, [&] { return Listed(path); });
}

}  // namespace testsupport
