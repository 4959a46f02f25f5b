#include "rotator/builds.h"

#include <array>
#include <string>

#include "base/error.h"

namespace rotator {

namespace {

constexpr std::array<Build, 9> kBuilds = {{
    {"kavrosync5", 5, false},
    {"kavrosync10", 10, false},
    {"kavrosync20", 20, false},
    {"kavrosync30", 30, false},
    {"kavrosync60", 60, false},
    {"kavrosync120", 120, false},
    {"kavrosync360", 360, false},
    {"kavrosync", std::nullopt, false},
    {"kavrosvc", std::nullopt, true},
}};

}  // namespace

std::span<const Build> Builds() { return kBuilds; }

const Build& BuildNamed(std::string_view name) {
  for (const Build& build : kBuilds) {
    if (build.name == name) return build;
  }
  throw base::Error(base::kInternalError, "no rotation build is named " + std::string(name));
}

}  // namespace rotator
