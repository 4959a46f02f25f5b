// Runs the rules of client_address_fuzz.cc over inputs made from its dictionary, so that an
// ordinary test run checks them without libFuzzer.
#include <gtest/gtest.h>

#include "bench/fuzz_inputs.h"

namespace {

TEST(ClientAddressFuzzTest, DictionaryInputsKeepTheRules) {
  fuzzing::RunDictionaryInputs(KAVRO_FUZZ_DICTIONARY, 30000);
}

}  // namespace
