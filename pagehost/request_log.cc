/*
 * Builds the text of the access and failure lines and hands out the request ids that tie them
 * together. Method, path, client and query values pass through Shown, which shortens and escapes
 * them; the page's own entries are only escaped. The functions return strings and leave the
 * writing to their callers.
 */
#include "pagehost/request_log.h"

#include <atomic>
#include <cstdio>

#include "pagehost/http_request.h"
#include "pagehost/url_text.h"
#include "platform/system_random.h"

namespace pagehost {
namespace {

constexpr size_t kShownValue = 32;  // id and id1 are short numbers; more says nothing

// The cut comes before the escaping, so the limit counts raw bytes and no %XX is torn apart. With
// a limit of 32, a value of 33 bytes shows its first 32 and "...", and the shown text can be
// longer than 32 when bytes were escaped.
std::string Shown(std::string_view bytes, size_t limit) {
  std::string out = LogText(bytes.substr(0, limit), /*keep_blanks=*/false);
  if (bytes.size() > limit) out += "...";
  return out;
}

}  // namespace

std::string NewRequestId() {
  // Drawn once, on the first call, and shared by every id of the run.
  static const unsigned run = static_cast<unsigned>(platform::SystemRandomWord());
  static std::atomic<unsigned long> next{1};
  char id[32];
  // The atomic increment gives concurrent callers different numbers. Eight hex digits, a dash, at
  // most 20 decimal digits and the terminator make 30 bytes, which fit the buffer.
  std::snprintf(id, sizeof id, "%08x-%lu", run, next++);
  return id;
}

std::string AccessLine(const std::string& request_id, const std::string& method,
                       const std::string& target, int status, long milliseconds,
                       const std::string& client, const std::string& end,
                       const std::string& page_log) {
  std::string line = "pagehost: " + request_id + " " + Shown(method, 16) + " " +
                     Shown(TargetPath(target), 256) + " " + std::to_string(status) + " " +
                     std::to_string(milliseconds) + " ms " + Shown(client, 64);
  const size_t question = target.find('?');
  if (question != std::string::npos) {
    const NameValues query = ParseUrlEncoded(std::string_view(target).substr(question + 1));
    // The outer loop runs over the names, so id precedes id1 whatever the order in the query:
    // "?id1=3&id=7" is shown as "id=7 id1=3". The break keeps the first of several pairs with the
    // same name.
    for (const char* name : {"id", "id1"}) {
      for (const auto& [key, value] : query) {
        if (key != name) continue;
        line += std::string(" ") + name + "=" + Shown(value, kShownValue);
        break;
      }
    }
  }
  // Blanks kept: they part the page's entries, which stay within the line.
  line += LogText(page_log, /*keep_blanks=*/true);
  if (!end.empty()) line += " (" + end + ")";
  return line;
}

std::string FailureLine(const std::string& request_id, const std::string& target,
                        const base::Error& error) {
  return "pagehost: " + request_id + " " + Shown(TargetPath(target), 256) +
         " failed: " + base::ErrorText(error);
}

}  // namespace pagehost
