// Lines on standard error where the program has one: a program of the window subsystem started
// from the desktop has none, one started with its standard error handed over (by a service host,
// a script, a test) writes there. A console takes the line as UTF-16, so that it shows the
// characters rather than the bytes of the code page; anything else gets the UTF-8 bytes. There is
// no journal on Windows.
#include <windows.h>

#include <string>

#include "base/error.h"
#include "base/wide_text.h"
#include "platform/loop/log.h"

namespace platform {

bool StderrIsJournal() { return false; }

void LogLine(Priority, std::string_view line) {
  const HANDLE stream = GetStdHandle(STD_ERROR_HANDLE);
  if (stream == nullptr || stream == INVALID_HANDLE_VALUE) return;  // nowhere to tell
  std::string out;
  out.reserve(line.size() + 2);
  for (char c : line) out += (c == '\n' || c == '\r') ? ' ' : c;
  DWORD mode = 0;
  if (GetConsoleMode(stream, &mode)) {
    std::wstring wide;
    try {
      wide = base::WideFromUtf8(out);
    } catch (const base::Error&) {
      // Not UTF-8: its bytes, one character each.
      for (char c : out) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    wide += L"\r\n";
    DWORD wrote = 0;
    WriteConsoleW(stream, wide.data(), static_cast<DWORD>(wide.size()), &wrote, nullptr);
    return;
  }
  out += '\n';
  std::string_view left = out;
  while (!left.empty()) {
    DWORD wrote = 0;
    if (!WriteFile(stream, left.data(), static_cast<DWORD>(left.size()), &wrote, nullptr) ||
        wrote == 0) {
      return;  // nowhere left to tell
    }
    left.remove_prefix(wrote);
  }
}

}  // namespace platform
