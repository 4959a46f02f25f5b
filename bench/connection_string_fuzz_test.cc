// Runs the rules of connection_string_fuzz.cc over inputs made from its dictionary, so that an
// ordinary test run checks them without libFuzzer.
#include <gtest/gtest.h>

#include "bench/fuzz_inputs.h"

namespace {

TEST(ConnectionStringFuzzTest, DictionaryInputsKeepTheRules) {
  fuzzing::RunDictionaryInputs(KAVRO_FUZZ_DICTIONARY, 30000);
}

}  // namespace
