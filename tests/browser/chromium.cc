#include "tests/browser/chromium.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace browsertest {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kCallTimeout = std::chrono::seconds(30);

void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      throw std::runtime_error("cannot write to the browser: " + std::string(strerror(errno)));
    done += static_cast<size_t>(n);
  }
}

}  // namespace

std::string FindChromium() {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    const size_t end = std::min(folders.find(':', start), folders.size());
    std::string candidate = folders.substr(start, end - start) + "/chromium";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

Chromium::Chromium(const std::string& executable, const std::string& profile_dir,
                   const std::string& log_path) {
  std::vector<std::string> args = {
      executable,
      "--headless",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--disable-extensions",
      "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
      "--user-data-dir=" + profile_dir,
      "--remote-debugging-pipe",
      "about:blank",
  };
  // The sandbox needs an unprivileged user; as root the browser refuses to start without this.
  if (geteuid() == 0) args.insert(args.begin() + 1, "--no-sandbox");
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int commands[2];
  int replies[2];
  if (pipe2(commands, O_CLOEXEC) != 0 || pipe2(replies, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe: " + std::string(strerror(errno)));
  }
  const int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork: " + std::string(strerror(errno)));
  if (pid_ == 0) {
    // Descriptors 3 and 4 are the protocol's; the log takes standard output and error.
    const int read_end = dup(commands[0]);
    const int write_end = dup(replies[1]);
    if (read_end < 0 || write_end < 0 || dup2(read_end, 3) < 0 || dup2(write_end, 4) < 0)
      _exit(127);
    if (log >= 0) {
      dup2(log, 1);
      dup2(log, 2);
    }
    const int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    execve(argv[0], argv.data(), environ);
    _exit(127);
  }
  if (log >= 0) close(log);
  close(commands[0]);
  close(replies[1]);
  to_browser_ = commands[1];
  from_browser_ = replies[0];
}

Chromium::~Chromium() {
  if (pid_ > 0) {
    try {
      Call("Browser.close");
    } catch (const std::exception&) {
    }
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  if (to_browser_ >= 0) close(to_browser_);
  if (from_browser_ >= 0) close(from_browser_);
}

bool Chromium::ReadMessage(Clock::time_point deadline, Json* message) {
  for (;;) {
    const size_t end = pending_.find('\0');
    if (end != std::string::npos) {
      *message = Json::parse(pending_.substr(0, end));
      pending_.erase(0, end + 1);
      return true;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{from_browser_, POLLIN, 0};
    const int n = poll(&ready, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    char buffer[65536];
    const ssize_t got = read(from_browser_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw std::runtime_error("the browser closed its end of the pipe");
    pending_.append(buffer, static_cast<size_t>(got));
  }
}

void Chromium::Send(const std::string& method, const Json& params, const std::string& session) {
  Json command = {{"id", next_id_++}, {"method", method}, {"params", params}};
  if (!session.empty()) command["sessionId"] = session;
  WriteAll(to_browser_, command.dump() + std::string(1, '\0'));
}

Json Chromium::Call(const std::string& method, const Json& params, const std::string& session) {
  const int id = next_id_;
  Send(method, params, session);
  const auto deadline = Clock::now() + kCallTimeout;
  Json message;
  while (ReadMessage(deadline, &message)) {
    if (!message.contains("id")) {
      events_.push_back(std::move(message));
      continue;
    }
    if (message["id"] != id) continue;
    if (message.contains("error")) {
      throw std::runtime_error(method + ": " + message["error"].dump());
    }
    return message.value("result", Json::object());
  }
  throw std::runtime_error(method + ": no reply");
}

std::optional<Json> Chromium::WaitForEvent(const std::string& method, const std::string& session,
                                           const std::function<bool(const Json&)>& match,
                                           std::chrono::milliseconds timeout) {
  auto matches = [&](const Json& event) {
    if (event.value("method", "") != method) return false;
    if (!session.empty() && event.value("sessionId", "") != session) return false;
    return !match || match(event.value("params", Json::object()));
  };
  for (auto it = events_.begin(); it != events_.end(); ++it) {
    if (matches(*it)) {
      Json event = std::move(*it);
      events_.erase(it);
      return event["params"];
    }
  }
  const auto deadline = Clock::now() + timeout;
  Json message;
  while (ReadMessage(deadline, &message)) {
    if (message.contains("id")) continue;
    if (matches(message)) return message["params"];
    events_.push_back(std::move(message));
  }
  return std::nullopt;
}

Page OpenWindow(Chromium& browser) {
  Page page;
  page.target_id = browser.Call("Target.createTarget", {{"url", "about:blank"}})["targetId"];
  const std::optional<Json> attached = browser.WaitForEvent(
      "Target.attachedToTarget", "",
      [&](const Json& params) { return params["targetInfo"]["targetId"] == page.target_id; });
  if (!attached) throw std::runtime_error("the new window was not attached");
  page.session = (*attached)["sessionId"];
  browser.Call("Page.enable", Json::object(), page.session);
  browser.Send("Runtime.runIfWaitingForDebugger", Json::object(), page.session);
  return page;
}

Page OpenPopup(Chromium& browser, const Page& opener, const std::string& url,
               const std::function<void(const std::string& session)>& before_run) {
  // The opener's script returns only once the new window runs, which waits for the test.
  browser.Send("Runtime.evaluate",
               {{"expression", "window.open(" + Json(url).dump() + "), 0"}, {"userGesture", true}},
               opener.session);
  const std::optional<Json> attached =
      browser.WaitForEvent("Target.attachedToTarget", "", [&](const Json& params) {
        return params["targetInfo"]["type"] == "page" &&
               params["targetInfo"].value("openerId", "") == opener.target_id;
      });
  if (!attached) throw std::runtime_error("no window opened");
  Page page;
  page.target_id = (*attached)["targetInfo"]["targetId"];
  page.session = (*attached)["sessionId"];
  browser.Call("Page.enable", Json::object(), page.session);
  if (before_run) before_run(page.session);
  // Its reply may come only after the page's script has run, which may open an alert.
  browser.Send("Runtime.runIfWaitingForDebugger", Json::object(), page.session);
  return page;
}

std::string Base64(const std::string& bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], kDigits[v & 63]};
  }
  if (i + 1 == bytes.size()) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], '='};
  }
  return out;
}

}  // namespace browsertest
