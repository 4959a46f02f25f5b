#include "pagehost/live_config.h"

#include <utility>

#include "pagehost/failure_text.h"

namespace pagehost {

namespace {

std::shared_ptr<const ServingConfig> Serving(HostConfig config) {
  auto serving = std::make_shared<ServingConfig>();
  serving->secrets = ApplicationSecrets(config.application);
  serving->config = std::move(config);
  return serving;
}

// A setting fixed while the host serves: its name, and how to reach it in a HostConfig.
struct Fixed {
  const char* name;
  bool (*same)(const HostConfig&, const HostConfig&);
  void (*keep)(const HostConfig& from, HostConfig* to);
};

template <auto Member>
constexpr Fixed FixedSetting(const char* name) {
  return {name, [](const HostConfig& a, const HostConfig& b) { return a.*Member == b.*Member; },
          [](const HostConfig& from, HostConfig* to) { to->*Member = from.*Member; }};
}

template <auto Member>
constexpr Fixed FixedLimit(const char* name) {
  return {
      name,
      [](const HostConfig& a, const HostConfig& b) { return a.limits.*Member == b.limits.*Member; },
      [](const HostConfig& from, HostConfig* to) { to->limits.*Member = from.limits.*Member; }};
}

bool SameListen(const HostConfig& a, const HostConfig& b) {
  return a.listen.host == b.listen.host && a.listen.port == b.listen.port;
}

void KeepListen(const HostConfig& from, HostConfig* to) { to->listen = from.listen; }

bool SameStatusListen(const HostConfig& a, const HostConfig& b) {
  if (!a.status_listen || !b.status_listen) return !a.status_listen && !b.status_listen;
  return a.status_listen->host == b.status_listen->host &&
         a.status_listen->port == b.status_listen->port;
}

void KeepStatusListen(const HostConfig& from, HostConfig* to) {
  to->status_listen = from.status_listen;
}

constexpr Fixed kFixed[] = {
    {"listen", SameListen, KeepListen},
    {"status_listen", SameStatusListen, KeepStatusListen},
    FixedSetting<&HostConfig::threads>("threads"),
    FixedLimit<&HostLimits::max_connections>("max_connections"),
    FixedLimit<&HostLimits::idle_timeout>("idle_timeout"),
    // The library sizes each connection's memory by these three when the host starts.
    FixedLimit<&HostLimits::max_head_bytes>("max_head_bytes"),
    FixedLimit<&HostLimits::max_headers>("max_headers"),
    FixedLimit<&HostLimits::max_parameters>("max_parameters"),
};

}  // namespace

LiveConfig::LiveConfig(HostConfig first) : current_(Serving(std::move(first))) {}

std::shared_ptr<const ServingConfig> LiveConfig::Current() const {
  base::MutexLock lock(mutex_);
  return current_;
}

void LiveConfig::Replace(HostConfig next) {
  std::shared_ptr<const ServingConfig> serving = Serving(std::move(next));
  base::MutexLock lock(mutex_);
  replaced_.push_back(std::move(current_));
  current_ = std::move(serving);
}

HostConfig ReloadedConfig(const HostConfig& running, const HostConfig& read,
                          std::vector<std::string>* waiting) {
  HostConfig next = read;
  for (const Fixed& fixed : kFixed) {
    if (!fixed.same(running, read)) waiting->push_back(fixed.name);
    fixed.keep(running, &next);
  }
  return next;
}

}  // namespace pagehost
