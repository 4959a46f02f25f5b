// The service's lines in the Windows event log (log_win32.cc writes them, service_win32.cc
// decides when and registers the source).
//
// Thread rule: SendLogToEventLog may be called from any thread; lines logged after it returns go
// to the event log.
#ifndef KAVRO_PLATFORM_LOOP_EVENT_LOG_WIN32_H_
#define KAVRO_PLATFORM_LOOP_EVENT_LOG_WIN32_H_

#include <string>

namespace platform {

// From now on error and warning lines are reported as events of the source `source` in the
// Application log, and info lines are left out; nothing goes to standard error. An empty `source`
// sends the lines to standard error again.
void SendLogToEventLog(const std::string& source);

// The key below HKEY_LOCAL_MACHINE that names the event source `source` of the Application log.
inline std::wstring EventSourceKey(const std::wstring& source) {
  return L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\" + source;
}

}  // namespace platform

#endif  // KAVRO_PLATFORM_LOOP_EVENT_LOG_WIN32_H_
