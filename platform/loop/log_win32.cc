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
// held by a selection), so a line for one joins a bounded queue that a writer thread of its own
// empties, in order. A line that finds the queue full is dropped and
// counted, and so is one the stream fails to take; the count goes out as a line of its own in
// their place. At exit the queue is written out, for half a second at most.
#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <thread>

#include "base/error.h"
#include "base/mutex.h"
#include "base/wide_text.h"
#include "platform/loop/event_log_win32.h"
#include "platform/loop/log.h"

namespace platform {
namespace {

// Where a queued line goes: the standard error it was written for, or the event log (stream
// null).
struct Queued {
  std::string text;  // without the line feed
  Priority priority = Priority::kInfo;
  HANDLE stream = nullptr;
  uint64_t lines = 1;  // one, or the count of those dropped before it
};

// Lines in the queue, in bytes: a pass over hundreds of servers, many times over.
constexpr size_t kMostQueuedBytes = size_t{256} * 1024;
constexpr std::chrono::milliseconds kPatienceAtExit{500};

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

class Writer {
 public:
  void SetEventSource(std::wstring source) EXCLUDES(mutex_) {
    base::MutexLock lock(mutex_);
    event_source_ = std::move(source);
  }

  void Write(Priority priority, std::string text) EXCLUDES(mutex_) {
    base::MutexLock lock(mutex_);
    HANDLE stream = nullptr;
    if (event_source_.empty()) {
      stream = GetStdHandle(STD_ERROR_HANDLE);
      if (stream == nullptr || stream == INVALID_HANDLE_VALUE) return;  // nowhere to tell
    } else if (priority == Priority::kInfo) {
      return;
    }
    if (stream != nullptr && queue_.empty() && !writing_ && dropped_ == 0 &&
        GetFileType(stream) == FILE_TYPE_DISK) {
      if (!WriteToStream(stream, text)) ++dropped_;
      return;
    }
    if (queued_bytes_ + text.size() > kMostQueuedBytes) {
      ++dropped_;
      return;
    }
    PutDroppedCount(stream);
    queued_bytes_ += text.size();
    queue_.push_back({std::move(text), priority, stream, 1});
    if (!started_) {
      started_ = true;
      std::atexit([] { FlushLog(kPatienceAtExit); });
      // Never joined: at exit it may be waiting on a stream that takes nothing, and MinGW ends
      // the other threads before static destructors run.
      std::thread([this] { Run(); }).detach();
    }
    changed_.notify_all();
  }

  void Flush(std::chrono::milliseconds patience) EXCLUDES(mutex_) {
    base::MutexLock lock(mutex_);
    if (started_) PutDroppedCount(last_stream_);
    changed_.notify_all();
    uint64_t written = written_;
    while (!queue_.empty() || writing_) {
      if (changed_.wait_for(mutex_, patience) == std::cv_status::timeout && written == written_) {
        return;
      }
      written = written_;
    }
  }

 private:
  // The lines dropped since the last one queued, as a line of their own for `stream`.
  void PutDroppedCount(HANDLE stream) REQUIRES(mutex_) {
    last_stream_ = stream;
    if (dropped_ == 0) return;
    std::string text = program_name_ + ": " + std::to_string(dropped_) + " log lines dropped: " +
                       (stream == nullptr ? "the event log" : "standard error") +
                       " did not take them";
    queued_bytes_ += text.size();
    queue_.push_back({std::move(text), Priority::kWarning, stream, dropped_});
    dropped_ = 0;
  }

  // Runs to the end of the process, holding the lock except while it writes. A line the stream
  // fails to take is counted with the dropped ones, and the count goes out before the next line
  // that comes: not at once, which against a stream that fails every write would spin.
  [[noreturn]] void Run() EXCLUDES(mutex_) {
    mutex_.Lock();
    for (;;) {
      while (queue_.empty()) changed_.wait(mutex_);
      Queued line = std::move(queue_.front());
      queue_.pop_front();
      queued_bytes_ -= line.text.size();
      writing_ = true;
      const std::wstring source = event_source_;
      mutex_.Unlock();
      const bool taken = line.stream == nullptr ? ReportToEventLog(source, line.priority, line.text)
                                                : WriteToStream(line.stream, line.text);
      mutex_.Lock();
      writing_ = false;
      ++written_;
      if (!taken) {
        dropped_ += line.lines;
      } else if (queue_.empty()) {
        PutDroppedCount(line.stream);
      }
      changed_.notify_all();
    }
  }

  const std::string program_name_ = ProgramName();
  base::Mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<Queued> queue_ GUARDED_BY(mutex_);
  std::wstring event_source_ GUARDED_BY(mutex_);
  HANDLE last_stream_ GUARDED_BY(mutex_) = nullptr;
  size_t queued_bytes_ GUARDED_BY(mutex_) = 0;
  uint64_t dropped_ GUARDED_BY(mutex_) = 0;
  uint64_t written_ GUARDED_BY(mutex_) = 0;
  bool writing_ GUARDED_BY(mutex_) = false;  // the thread is in a write, without the lock
  bool started_ GUARDED_BY(mutex_) = false;
};

Writer& ProcessWriter() {
  static Writer* writer = new Writer;  // never destroyed: its thread and the exit flush use it
  return *writer;
}

}  // namespace

bool StderrIsJournal() { return false; }

void LogLine(Priority priority, std::string_view line) {
  std::string text;
  text.reserve(line.size());
  for (char c : line) text += (c == '\n' || c == '\r') ? ' ' : c;
  ProcessWriter().Write(priority, std::move(text));
}

void FlushLog(std::chrono::milliseconds patience) { ProcessWriter().Flush(patience); }

void SendLogToEventLog(const std::string& source) {
  ProcessWriter().SetEventSource(base::WideFromUtf8(source));
}

}  // namespace platform
