// Lines on standard error where the program has one, and in the event log for the service.
//
// A program of the window subsystem started from the desktop has no standard error; one started
// with its standard error handed over (by a script, a test) writes there. A console takes the
// line as UTF-16, so that it shows the characters rather than the bytes of the code page;
// anything else gets the UTF-8 bytes. The service has no standard error: once service_win32.cc
// names its event source (SendLogToEventLog), error and warning lines are reported there as
// events of that type, the line as the event's one string; info lines, which come once per
// server per pass, are left out. There is no journal on Windows.
//
// A file takes a line at once, and the caller writes it there itself when nothing is queued.
// Neither a pipe nor a console says whether a write would wait (a pipe nobody reads, a console
// held by a selection), so a line for one, and a line for the event log, waits in the log queue.
#include <windows.h>

#include <cstdint>
#include <string>

#include "base/error.h"
#include "base/mutex.h"
#include "base/thread_annotations.h"
#include "base/wide_text.h"
#include "platform/loop/event_log_win32.h"
#include "platform/loop/log.h"
#include "platform/loop/log_queue.h"

namespace platform {
namespace {

// The program's own name, as the dropped count names it: "kavrosvc" for kavrosvc.exe.
std::string ProgramName() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring name(path, length);
  name = name.substr(name.find_last_of(L"\\/") + 1);  // npos + 1 is 0
  if (name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, L".exe") == 0)
    name.resize(name.size() - 4);
  try {
    return base::Utf8FromWide(name);
  } catch (const base::Error&) {
    return "kavro";
  }
}

bool WriteToConsole(HANDLE stream, const std::string& text) {
  std::wstring wide;
  try {
    wide = base::WideFromUtf8(text);
  } catch (const base::Error&) {
    // Not UTF-8: its bytes, one character each.
    for (char c : text) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
  }
  wide += L"\r\n";
  DWORD wrote = 0;
  return WriteConsoleW(stream, wide.data(), static_cast<DWORD>(wide.size()), &wrote, nullptr) != 0;
}

bool WriteToStream(HANDLE stream, const std::string& text) {
  DWORD mode = 0;
  if (GetConsoleMode(stream, &mode)) return WriteToConsole(stream, text);
  const std::string out = text + '\n';
  std::string_view left = out;
  while (!left.empty()) {
    DWORD wrote = 0;
    if (!WriteFile(stream, left.data(), static_cast<DWORD>(left.size()), &wrote, nullptr) ||
        wrote == 0) {
      return false;
    }
    left.remove_prefix(wrote);
  }
  return true;
}

bool ReportToEventLog(const std::wstring& source, Priority priority, const std::string& text) {
  std::wstring wide;
  try {
    wide = base::WideFromUtf8(text);
  } catch (const base::Error&) {
    for (char c : text) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
  }
  const HANDLE log = RegisterEventSourceW(nullptr, source.c_str());
  if (log == nullptr) return false;
  const WORD type = priority == Priority::kError     ? EVENTLOG_ERROR_TYPE
                    : priority == Priority::kWarning ? EVENTLOG_WARNING_TYPE
                                                     : EVENTLOG_INFORMATION_TYPE;
  const wchar_t* strings[] = {wide.c_str()};
  const bool reported = ReportEventW(log, type, 0, 0, nullptr, 1, 0, strings, nullptr) != 0;
  DeregisterEventSource(log);
  return reported;
}

// The event source of the service, once it has one (SendLogToEventLog): its error and warning
// lines go to the event log, its info lines nowhere. Never destroyed: the queue's thread reads it
// to the end of the process.
struct EventSourceSlot {
  base::Mutex mutex;
  std::wstring source GUARDED_BY(mutex);
};

EventSourceSlot& Slot() {
  static auto* slot = new EventSourceSlot;
  return *slot;
}

std::wstring EventSource() {
  EventSourceSlot& slot = Slot();
  base::MutexLock lock(slot.mutex);
  return slot.source;
}

// A destination is the standard error handle a line was written for, or 0: the event log.
LogQueue::Calls Calls() {
  return {
      .write =
          [](LogQueue::Destination destination, Priority priority, const std::string& text) {
            if (destination == 0) return ReportToEventLog(EventSource(), priority, text);
            const auto stream =
                reinterpret_cast<HANDLE>(destination);  // NOLINT(performance-no-int-to-ptr)
            return WriteToStream(stream, text);
          },
      .takes_at_once =
          [](LogQueue::Destination destination, const std::string&) {
            const auto handle =
                reinterpret_cast<HANDLE>(destination);  // NOLINT(performance-no-int-to-ptr)
            return destination != 0 && GetFileType(handle) == FILE_TYPE_DISK;
          },
      .dropped_line =
          [](LogQueue::Destination destination, uint64_t count) {
            static const std::string* program = new std::string(ProgramName());  // used at exit
            return *program + ": " + std::to_string(count) + " log lines dropped: " +
                   (destination == 0 ? "the event log" : "standard error") + " did not take them";
          },
  };
}

// Never destroyed: its thread and the exit flush use it to the end.
LogQueue& ProcessQueue() {
  static auto* queue = new LogQueue(Calls());
  return *queue;
}

}  // namespace

bool StderrIsJournal() { return false; }

void LogLine(Priority priority, std::string_view line) {
  LogQueue::Destination destination = 0;
  if (EventSource().empty()) {
    const HANDLE stream = GetStdHandle(STD_ERROR_HANDLE);
    if (stream == nullptr || stream == INVALID_HANDLE_VALUE) return;  // nowhere to tell
    destination = reinterpret_cast<LogQueue::Destination>(stream);
  } else if (priority == Priority::kInfo) {
    return;
  }
  std::string text;
  text.reserve(line.size());
  for (char c : line) text += (c == '\n' || c == '\r') ? ' ' : c;
  ProcessQueue().Write(destination, priority, std::move(text));
}

void FlushLog(std::chrono::milliseconds patience) { ProcessQueue().Flush(patience); }

void SendLogToEventLog(const std::string& source) {
  std::wstring wide = base::WideFromUtf8(source);
  EventSourceSlot& slot = Slot();
  base::MutexLock lock(slot.mutex);
  slot.source = std::move(wide);
}

}  // namespace platform
