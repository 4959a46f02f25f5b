// One line on standard error with a priority. When standard error is the journal (systemd says so
// in JOURNAL_STREAM, naming the device and inode of the stream it handed over) the line starts
// with its syslog priority, "<3>", "<4>" or "<6>", so that the journal files it at that level;
// anywhere else the line goes out exactly as given. Safe for concurrent use from multiple
// threads: each line leaves in one write, whole.
#ifndef KAVRO_PLATFORM_LOOP_LOG_H_
#define KAVRO_PLATFORM_LOOP_LOG_H_

#include <string_view>

namespace platform {

enum class Priority { kError = 3, kWarning = 4, kInfo = 6 };

// Writes `line` and a line feed; a line feed inside `line` goes out as a blank, so that one call
// is one line.
void LogLine(Priority priority, std::string_view line);

// Whether standard error is the journal's stream (decided once, at the first call).
bool StderrIsJournal();

}  // namespace platform

#endif  // KAVRO_PLATFORM_LOOP_LOG_H_
