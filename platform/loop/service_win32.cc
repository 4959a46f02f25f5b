// The service manager on Windows: the service control dispatcher on the program's main thread,
// the service's own thread running the program's loop, and the service's status told to the
// manager (service.h's notices and service_host.h). The control handler runs on the main thread,
// which the dispatcher holds; it reaches the loop through RequestStop and PostToLoop. A service
// has no standard error: its lines go to the event log, under a source of the service's name that
// --install registers and --uninstall removes.
#include <windows.h>

#include <exception>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/mutex.h"
#include "base/wide_text.h"
#include "platform/command_line_win32.h"
#include "platform/loop/event_log_win32.h"
#include "platform/loop/loop_win32.h"
#include "platform/loop/service.h"
#include "platform/loop/service_host.h"
#include "platform/system_error_win32.h"

namespace platform {

namespace {

// How long the manager is told a start (the first pass) or a stop (the running pass) may take.
constexpr DWORD kStartWaitHintMs = 120000;
constexpr DWORD kStopWaitHintMs = 60000;

struct ServiceState {
  base::Mutex mutex;
  std::wstring name GUARDED_BY(mutex);
  const std::function<int()>* run GUARDED_BY(mutex) = nullptr;
  SERVICE_STATUS_HANDLE handle GUARDED_BY(mutex) = nullptr;
  SERVICE_STATUS status GUARDED_BY(mutex){};
  int exit_status GUARDED_BY(mutex) = 0;
};

ServiceState& State() {
  static ServiceState* state =
      new ServiceState;  // never destroyed: the dispatcher may outlive main
  return *state;
}

void Report(ServiceState& state, DWORD current, DWORD wait_hint) REQUIRES(state.mutex) {
  if (state.handle == nullptr) return;
  state.status.dwCurrentState = current;
  state.status.dwControlsAccepted =
      current == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  state.status.dwWaitHint = wait_hint;
  if (current == SERVICE_START_PENDING || current == SERVICE_STOP_PENDING) {
    ++state.status.dwCheckPoint;
  } else {
    state.status.dwCheckPoint = 0;
  }
  SetServiceStatus(state.handle, &state.status);
}

DWORD WINAPI OnControl(DWORD control, DWORD, void*, void*) {
  ServiceState& state = State();
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN: {
      {
        base::MutexLock lock(state.mutex);
        Report(state, SERVICE_STOP_PENDING, kStopWaitHintMs);
      }
      RequestStop();
      return NO_ERROR;
    }
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
    case kServiceEventControl:
      PostToLoop(kServiceEventMessage);
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

void WINAPI ServiceMain(DWORD, wchar_t**) {
  ServiceState& state = State();
  const std::function<int()>* run = nullptr;
  {
    base::MutexLock lock(state.mutex);
    state.handle = RegisterServiceCtrlHandlerExW(state.name.c_str(), OnControl, nullptr);
    if (state.handle == nullptr) return;
    state.status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    Report(state, SERVICE_START_PENDING, kStartWaitHintMs);
    run = state.run;
    SendLogToEventLog(base::Utf8FromWide(state.name));
  }
  const int status = (*run)();
  base::MutexLock lock(state.mutex);
  state.exit_status = status;
  if (status != 0) {
    state.status.dwWin32ExitCode = ERROR_SERVICE_SPECIFIC_ERROR;
    state.status.dwServiceSpecificExitCode = static_cast<DWORD>(status);
  }
  Report(state, SERVICE_STOPPED, 0);
}

struct ServiceManager {
  explicit ServiceManager(DWORD access) : handle(OpenSCManagerW(nullptr, nullptr, access)) {
    if (handle == nullptr) throw LastWindowsError("cannot open the service manager");
  }
  ~ServiceManager() { CloseServiceHandle(handle); }
  ServiceManager(const ServiceManager&) = delete;
  ServiceManager& operator=(const ServiceManager&) = delete;
  SC_HANDLE handle;
};

std::wstring ProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) throw LastWindowsError("GetModuleFileNameW");
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// The event types the service reports: error, warning and information.
constexpr DWORD kEventTypesSupported =
    EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;

void RegisterEventLogSource(const std::string& name) {
  HKEY key = nullptr;
  const LSTATUS created =
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, EventSourceKey(base::WideFromUtf8(name)).c_str(), 0,
                      nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
  if (created != ERROR_SUCCESS) {
    throw WindowsError("cannot register the event source " + name, static_cast<DWORD>(created));
  }
  const DWORD types = kEventTypesSupported;
  const LSTATUS set = RegSetValueExW(key, L"TypesSupported", 0, REG_DWORD,
                                     reinterpret_cast<const BYTE*>(&types), sizeof types);
  RegCloseKey(key);
  if (set != ERROR_SUCCESS) {
    throw WindowsError("cannot register the event source " + name, static_cast<DWORD>(set));
  }
}

// Gone already (a service installed before it had a source) is no failure.
void RemoveEventLogSource(const std::string& name) {
  const LSTATUS deleted =
      RegDeleteKeyW(HKEY_LOCAL_MACHINE, EventSourceKey(base::WideFromUtf8(name)).c_str());
  if (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND) {
    throw WindowsError("cannot remove the event source " + name, static_cast<DWORD>(deleted));
  }
}

}  // namespace

std::optional<int> RunAsService(const std::string& name, const std::function<int()>& run) {
  ServiceState& state = State();
  std::wstring wide_name = base::WideFromUtf8(name);
  {
    base::MutexLock lock(state.mutex);
    state.name = wide_name;
    state.run = &run;
  }
  SERVICE_TABLE_ENTRYW table[] = {{wide_name.data(), ServiceMain}, {nullptr, nullptr}};
  if (!StartServiceCtrlDispatcherW(table)) {
    const DWORD error = GetLastError();
    if (error == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) return std::nullopt;
    throw WindowsError("StartServiceCtrlDispatcherW", error);
  }
  base::MutexLock lock(state.mutex);
  return state.exit_status;
}

void InstallService(const std::string& name, const std::string& display_name,
                    const std::vector<std::string>& arguments) {
  std::wstring command = QuotedArgument(ProgramPath());
  for (const std::string& argument : arguments)
    command += L" " + QuotedArgument(base::WideFromUtf8(argument));
  const ServiceManager manager(SC_MANAGER_CREATE_SERVICE);
  const SC_HANDLE service = CreateServiceW(
      manager.handle, base::WideFromUtf8(name).c_str(), base::WideFromUtf8(display_name).c_str(),
      SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
      command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  if (service == nullptr) throw LastWindowsError("cannot install the service " + name);
  CloseServiceHandle(service);
  RegisterEventLogSource(name);
}

void UninstallService(const std::string& name) {
  const ServiceManager manager(SC_MANAGER_CONNECT);
  const SC_HANDLE service = OpenServiceW(manager.handle, base::WideFromUtf8(name).c_str(), DELETE);
  if (service == nullptr) throw LastWindowsError("cannot find the service " + name);
  const bool deleted = DeleteService(service) != 0;
  const DWORD error = GetLastError();
  CloseServiceHandle(service);
  if (!deleted) throw WindowsError("cannot uninstall the service " + name, error);
  RemoveEventLogSource(name);
}

void NotifyReady() {
  ServiceState& state = State();
  base::MutexLock lock(state.mutex);
  if (state.status.dwCurrentState == SERVICE_START_PENDING) Report(state, SERVICE_RUNNING, 0);
}

// The service manager shows no text of a service's own.
void NotifyStatus(const std::string&) {}

// Nor does it watch a service that hangs.
std::chrono::microseconds WatchdogInterval() { return std::chrono::microseconds(0); }

void NotifyWatchdog() {}

}  // namespace platform
