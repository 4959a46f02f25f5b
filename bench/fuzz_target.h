// The entry point that every fuzz target under bench/ defines and that libFuzzer (or a test of the
// ordinary build, through fuzz_inputs.h) calls once per input, and the check with which a target
// states what must hold of the code it drives: a broken rule ends the run, naming the rule.
// Targets are called from one thread at a time and keep nothing from one input to the next.
#ifndef KAVRO_BENCH_FUZZ_TARGET_H_
#define KAVRO_BENCH_FUZZ_TARGET_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzzing {

inline void Check(bool ok, const char* rule) {
  if (ok) return;
  std::fprintf(stderr, "fuzz target: %s\n", rule);
  std::abort();
}

}  // namespace fuzzing

#endif  // KAVRO_BENCH_FUZZ_TARGET_H_
