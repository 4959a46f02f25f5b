#include "pagehost/live_config.h"

#include <gtest/gtest.h>

#include <functional>

namespace pagehost {
namespace {

// Each setting a reload cannot apply is named and kept; each one it can is taken from the file.
TEST(ReloadedConfig, KeepsAndNamesWhatWaitsForARestartAndTakesTheRest) {
  const struct {
    const char* what;
    std::function<void(HostConfig&)> change;
    const char* waiting;  // nullptr: applied
    std::function<bool(const HostConfig&)> applied;
  } cases[] = {
      {"listen", [](HostConfig& c) { c.listen.port = 9090; }, "listen",
       [](const HostConfig& c) { return c.listen.port == 9090; }},
      {"status_listen",
       [](HostConfig& c) {
         c.status_listen = ListenAddress{"127.0.0.1", 9100};
       },
       "status_listen", [](const HostConfig& c) { return c.status_listen.has_value(); }},
      {"threads", [](HostConfig& c) { c.threads = 2; }, "threads",
       [](const HostConfig& c) { return c.threads == 2; }},
      {"max_connections", [](HostConfig& c) { c.limits.max_connections = 10; }, "max_connections",
       [](const HostConfig& c) { return c.limits.max_connections == 10; }},
      {"idle_timeout", [](HostConfig& c) { c.limits.idle_timeout = 50; }, "idle_timeout",
       [](const HostConfig& c) { return c.limits.idle_timeout == 50; }},
      {"max_head_bytes", [](HostConfig& c) { c.limits.max_head_bytes = 2048; }, "max_head_bytes",
       [](const HostConfig& c) { return c.limits.max_head_bytes == 2048; }},
      {"max_headers", [](HostConfig& c) { c.limits.max_headers = 9; }, "max_headers",
       [](const HostConfig& c) { return c.limits.max_headers == 9; }},
      {"max_parameters", [](HostConfig& c) { c.limits.max_parameters = 9; }, "max_parameters",
       [](const HostConfig& c) { return c.limits.max_parameters == 9; }},
      {"access_log", [](HostConfig& c) { c.access_log = false; }, nullptr,
       [](const HostConfig& c) { return !c.access_log; }},
      {"an application variable", [](HostConfig& c) { c.application["movie_conn"] = "DSN=new"; },
       nullptr, [](const HostConfig& c) { return c.application.at("movie_conn") == "DSN=new"; }},
      {"database_timeout", [](HostConfig& c) { c.database_timeout = 5; }, nullptr,
       [](const HostConfig& c) { return c.database_timeout == 5; }},
      {"codepage", [](HostConfig& c) { c.codepage = "CP936"; }, nullptr,
       [](const HostConfig& c) { return c.codepage == "CP936"; }},
      {"max_body_bytes", [](HostConfig& c) { c.limits.max_body_bytes = 10; }, nullptr,
       [](const HostConfig& c) { return c.limits.max_body_bytes == 10; }},
      {"request_timeout", [](HostConfig& c) { c.limits.request_timeout = 7; }, nullptr,
       [](const HostConfig& c) { return c.limits.request_timeout == 7; }},
      {"trusted_proxies", [](HostConfig& c) { c.trusted_proxies = {"10.0.0.1"}; }, nullptr,
       [](const HostConfig& c) { return c.trusted_proxies.size() == 1; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const HostConfig running;
    HostConfig read;
    c.change(read);
    std::vector<std::string> waiting;
    const HostConfig next = ReloadedConfig(running, read, &waiting);
    if (c.waiting != nullptr) {
      EXPECT_EQ(waiting, std::vector<std::string>{c.waiting});
      EXPECT_FALSE(c.applied(next));
    } else {
      EXPECT_TRUE(waiting.empty());
      EXPECT_TRUE(c.applied(next));
    }
  }
}

// A request's snapshot stays whole over a replacement, and the new one knows its own secrets.
TEST(LiveConfig, ASnapshotOutlivesItsReplacement) {
  HostConfig first;
  first.application["movie_conn"] = "Driver={x};pwd=first-secret;";
  LiveConfig live(first);
  const auto before = live.Current();
  HostConfig second;
  second.application["movie_conn"] = "Driver={x};pwd=second-secret;";
  live.Replace(second);
  EXPECT_EQ(before->config.application.at("movie_conn"), "Driver={x};pwd=first-secret;");
  const auto after = live.Current();
  EXPECT_EQ(after->config.application.at("movie_conn"), "Driver={x};pwd=second-secret;");
  EXPECT_NE(std::find(after->secrets.begin(), after->secrets.end(), "second-secret"),
            after->secrets.end());
}

}  // namespace
}  // namespace pagehost
