// Runs the fuzz target's checks over generated inputs, so that an ordinary test run exercises them
// without libFuzzer: INI-like fragments (headers, keys, quotes, every kind of line break, a
// byte-order mark, double-byte characters) in random order, and plain random bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bench/fuzz_target.h"

namespace {

using namespace std::string_literals;

const std::vector<std::string> kFragments = {
    "[",    "]",    "=",        "\r",       "\n",       "\r\n",
    " ",    "\t",   "\"",       "'",        "Sec",      "sEC",
    "Key",  "k",    "K",        "User1",    "Domain1",  "\xEF\xBB\xBF",
    "\xB0", "\x5D", "\xB0\x41", "\xB0\x61", "\xB0\x5D", ";",
    "#",    "v",    "a=b",      "[S]",      "[s]\r\n",  "k=1\n",
    "\0"s,  "\0"s,  "\0"s,      "\x01",     "\0\x01"s,  "\0\x02"s};

std::string Generated(std::mt19937& random) {
  std::string input(1, static_cast<char>(random() % 3));
  if (random() % 8 == 0) {
    const size_t size = random() % 64;
    for (size_t i = 0; i < size; ++i) input += static_cast<char>(random() % 256);
    return input;
  }
  const size_t count = random() % 48;
  for (size_t i = 0; i < count; ++i) input += kFragments[random() % kFragments.size()];
  return input;
}

void RunTarget(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

TEST(ProfileFuzzTest, HandPickedInputs) {
  const std::string inputs[] = {
      ""s,
      "\x00"s,
      "\x00[A]\rk=1\n\n\x00\x01\x00"
      "A\x00k\x00\x00\x00"
      "A\x00n\x00"
      "2"s,
      "\x00[A]\r\n\x00\x00\x00\xEF\xBB\xBFk\x00"
      "1\x00\x00\x00x\x00"
      "2"s,
      "\x00k=1\n\xEF\xBB\xBF[S]\nx=2\x00\x01\x00\x00k\x00\x00\x00S\x00x\x00"
      "3"s,
      "\x00[a\x00\x00"
      "a\x00[x\x00y]\x00\x00"
      "a\x00z\x00"
      "1"s,
      "\x01[T\xB0]\r\nk=1\x00\x00T\xB0\x00k\x00"
      "2\x00\x00S\xB0\x00j\x00"
      "3"s,
  };
  for (const std::string& input : inputs) RunTarget(input);
}

TEST(ProfileFuzzTest, GeneratedInputsGiveDefinedResults) {
  std::mt19937 random(20041028);
  for (int i = 0; i < 30000; ++i) RunTarget(Generated(random));
}

}  // namespace
