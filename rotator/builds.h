// The table of builds: the nine rotation programs are one program, and each build fixes only its
// name, its refresh count (how many timer ticks a timed pass takes) and whether it is the service
// build, whose passes rotate every server without a due check.
// The table is constant: safe from any thread.
#ifndef KAVRO_ROTATOR_BUILDS_H_
#define KAVRO_ROTATOR_BUILDS_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace rotator {

struct Build {
  std::string_view name;
  // Counting builds: N, the count that Load sets and a tick compares with. None: every tick
  // runs a pass.
  std::optional<int16_t> refresh_count;
  // The service build: SIGHUP is its service-host event, the button runs a plain pass, servers
  // are rotated on every pass, and accounts live a fixed three hours.
  bool service = false;
};

std::span<const Build> Builds();

// The build of that name; throws base::Error (kInternalError) for a name not in the table.
const Build& BuildNamed(std::string_view name);

}  // namespace rotator

#endif  // KAVRO_ROTATOR_BUILDS_H_
