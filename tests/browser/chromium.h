// Chromium, headless, driven through its DevTools protocol over a pipe (--remote-debugging-pipe:
// commands go in on the browser's descriptor 3, replies and events come out on 4, each message
// JSON ended by a NUL). The browser reaches nothing beyond loopback: every host name but
// 127.0.0.1 fails to resolve, and its background services are off.
//
// Not thread-safe: one test thread drives one browser.
#ifndef KAVRO_TESTS_BROWSER_CHROMIUM_H_
#define KAVRO_TESTS_BROWSER_CHROMIUM_H_

#include <sys/types.h>

#include <chrono>
#include <deque>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace browsertest {

using Json = nlohmann::json;

// The chromium executable on PATH; empty when there is none.
std::string FindChromium();

class Chromium {
 public:
  // Starts `executable` with a fresh profile under `profile_dir`; its own output goes to
  // `log_path`. Throws std::runtime_error when it cannot be started.
  Chromium(const std::string& executable, const std::string& profile_dir,
           const std::string& log_path);
  ~Chromium();
  Chromium(const Chromium&) = delete;
  Chromium& operator=(const Chromium&) = delete;

  // Sends a command (to the browser, or to the page of `session`) and returns its result; a
  // protocol error or no reply in time throws std::runtime_error.
  Json Call(const std::string& method, const Json& params = Json::object(),
            const std::string& session = "");

  // Sends a command without waiting for its reply (a command whose reply would come only after
  // the page does something the test must answer first, such as an alert).
  void Send(const std::string& method, const Json& params = Json::object(),
            const std::string& session = "");

  // The first event named `method` (of `session`, when given) for which `match` holds, taken
  // from those received and not yet taken; nullopt after `timeout`.
  std::optional<Json> WaitForEvent(const std::string& method, const std::string& session,
                                   const std::function<bool(const Json& params)>& match,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(20));

 private:
  // Reads one message; false when none came before `deadline`.
  bool ReadMessage(std::chrono::steady_clock::time_point deadline, Json* message);

  pid_t pid_ = -1;
  int to_browser_ = -1;
  int from_browser_ = -1;
  int next_id_ = 1;
  std::string pending_;
  std::deque<Json> events_;
};

// A window and the test's session with it.
struct Page {
  std::string target_id;
  std::string session;
};

// The calls below need the browser to attach to every new window and hold it until told to run:
//   Target.setAutoAttach {autoAttach: true, waitForDebuggerOnStart: true, flatten: true}

// A new blank window, running, with its Page domain on.
Page OpenWindow(Chromium& browser);

// The window that `opener`'s script opens for `url` (as a site's page opens an address), with its
// Page domain on; `before_run` enables what else the test needs before anything loads in it.
Page OpenPopup(Chromium& browser, const Page& opener, const std::string& url,
               const std::function<void(const std::string& session)>& before_run = nullptr);

std::string Base64(const std::string& bytes);

}  // namespace browsertest

#endif  // KAVRO_TESTS_BROWSER_CHROMIUM_H_
