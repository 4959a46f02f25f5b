// Lines on standard error with a priority. When standard error is the journal (systemd says so
// in JOURNAL_STREAM, naming the device and inode of the stream it handed over) the line starts
// with its syslog priority, "<3>", "<4>" or "<6>", so that the journal files it at that level;
// anywhere else the line goes out exactly as given.
//
// Writing a line never waits for standard error: a line goes out at once when the stream can
// take it without waiting; otherwise (a pipe nobody reads, a terminal held with ^S) it joins a
// bounded queue that a writer thread of its own empties, in order. A line that finds the queue
// full is dropped and counted, and so is a line the stream fails to take (closed, a pipe whose
// reader has gone, a full disk); the count goes out as a line of its own, in the place of the
// lines it stands for, once the stream takes lines again. A failed write never ends the program
// (with SIGPIPE ignored: loop.h). At the program's exit the queue is written out, for half a second
// at most when the stream takes nothing.
//
// On Windows there is no journal and no poll: a line for a file goes out at once, one for a pipe
// or a console always through the queue; a program without standard error writes nothing, and the
// service (which has none) reports its error and warning lines to the event log instead
// (event_log_win32.h).
//
// Safe for concurrent use from multiple threads: each line leaves whole, in one write.
#ifndef KAVRO_PLATFORM_LOOP_LOG_H_
#define KAVRO_PLATFORM_LOOP_LOG_H_

#include <chrono>
#include <string_view>

namespace platform {

enum class Priority { kError = 3, kWarning = 4, kInfo = 6 };

// Writes `line` and a line feed; a line feed inside `line` goes out as a blank, so that one call
// is one line.
void LogLine(Priority priority, std::string_view line);

// Waits until every line given so far has been written, or until the writer has written nothing
// for `patience`.
void FlushLog(std::chrono::milliseconds patience);

// Whether standard error is the journal's stream (decided once, at the first call).
bool StderrIsJournal();

}  // namespace platform

#endif  // KAVRO_PLATFORM_LOOP_LOG_H_
