// Failures told with what they concern. The record store and the code page say what failed ("the
// query failed: ...", "a character cannot be represented in code page CP936") but not for which
// server, file or table; the step that knows says it, and the failure goes on, with its number
// unchanged, to the one place that reports it.
// Plain functions: safe from any thread.
#ifndef KAVRO_ROTATOR_FAILURE_CONTEXT_H_
#define KAVRO_ROTATOR_FAILURE_CONTEXT_H_

#include <string>
#include <utility>

#include "base/error.h"

namespace rotator {

// Runs `step` and returns what it returns; a base::Error out of it goes on as the same number
// with "`context`: " before its description.
template <typename Step>
auto WithContext(const std::string& context, Step&& step) -> decltype(step()) {
  try {
    return std::forward<Step>(step)();
  } catch (const base::Error& failure) {
    throw base::Error(failure.number(), context + ": " + failure.description());
  }
}

}  // namespace rotator

#endif  // KAVRO_ROTATOR_FAILURE_CONTEXT_H_
