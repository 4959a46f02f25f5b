/*
 * Makes and recognizes the names of temporary files, and holds two process-wide test settings in
 * atomics that any thread may set or read.
 */
#include "platform/files/replace_steps.h"

#include <atomic>

namespace platform {

namespace {

constexpr std::string_view kTemporaryPrefix = ".kavro-";
constexpr std::string_view kTemporarySuffix = ".tmp";

std::atomic<void (*)(ReplaceStep)> step_hook{nullptr};
std::atomic<bool> named_only{false};

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::string TemporaryName(long pid) {
  static std::atomic<unsigned long> counter{0};
  return std::string(kTemporaryPrefix) + std::to_string(pid) + "-" + std::to_string(counter++) +
         std::string(kTemporarySuffix);
}

bool IsOurTemporary(std::string_view name) {
  // The length test comes first: it keeps the substr calls in range and refuses ".kavro-.tmp",
  // which has nothing in between.
  if (name.size() <= kTemporaryPrefix.size() + kTemporarySuffix.size() ||
      name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix ||
      name.substr(name.size() - kTemporarySuffix.size()) != kTemporarySuffix) {
    return false;
  }
  name = name.substr(kTemporaryPrefix.size(),
                     name.size() - kTemporaryPrefix.size() - kTemporarySuffix.size());
  // Splits at the first dash, so "12-3-4" is refused for the "3-4" left over.
  const size_t dash = name.find('-');
  return dash != std::string_view::npos && AllDigits(name.substr(0, dash)) &&
         AllDigits(name.substr(dash + 1));
}

void ReachedStep(ReplaceStep step) {
  // One load serves both the test and the call, so a hook cleared meanwhile cannot lead to a null
  // call.
  if (void (*hook)(ReplaceStep) = step_hook.load()) hook(step);
}

bool NamedTemporariesOnly() { return named_only.load(); }

void SetReplaceStepHook(void (*hook)(ReplaceStep step)) { step_hook.store(hook); }

void SetNamedTemporariesOnly(bool named) { named_only.store(named); }

}  // namespace platform
