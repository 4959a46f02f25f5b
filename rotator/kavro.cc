// The window object's events and its credential draw.
#include "rotator/kavro.h"

#include <utility>

#include "platform/credential_number.h"

namespace rotator {

kavro::kavro(const Build& build, Environment environment)
    : build_(build),
      environment_(std::move(environment)),
      pass_log_(std::string(build.name), environment_.log) {
  if (!environment_.clock) environment_.clock = platform::LocalNow;
  if (!environment_.credential_number) {
    environment_.credential_number = platform::NewCredentialNumber;
  }
}

void kavro::Form_Load() {
  if (build_.refresh_count) tickcount = *build_.refresh_count;
}

// Counting builds run a pass once the counter has reached N and then start again from 1; the
// counter moves on every tick, so passes come on ticks 1, N, 2N - 1, ...
void kavro::Timer1_Timer() {
  if (!build_.refresh_count) {
    RefreshAll();
    return;
  }
  const int16_t n = *build_.refresh_count;
  if (base::Greater(tickcount, base::Value(static_cast<int16_t>(n - 1)))) {
    RefreshAll();
    tickcount = static_cast<int16_t>(1);
  }
  tickcount = static_cast<int16_t>(tickcount.AsNumber() + 1);
}

// The operator's refresh: every server whose last change lies before now is due. The service
// build has no such refresh: the button runs the same pass as a tick.
void kavro::Command1_Click() {
  if (build_.service) {
    RefreshAll();
    return;
  }
  forceflag = static_cast<int16_t>(1);
  RefreshAll();
  forceflag = static_cast<int16_t>(0);
}

void kavro::NTService1_Event() { RefreshAll(); }

std::string kavro::CatalogueContext(const std::string& server) const {
  return server + ": catalogue " + environment_.program_folder + "/servers.asp";
}

void kavro::Step(PassStep step) const {
  if (environment_.step) environment_.step(step);
}

double kavro::NewCredentialNumber() {
  return static_cast<double>(environment_.credential_number());
}

}  // namespace rotator
