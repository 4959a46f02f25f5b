#include "platform/credential_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace platform {
namespace {

constexpr uint64_t kRange = 9000000000ULL;
constexpr uint64_t kAcceptBelow = std::numeric_limits<uint64_t>::max() / kRange * kRange;

// Hands out the given words in turn.
std::function<uint64_t()> Words(std::vector<uint64_t> words) {
  auto index = std::make_shared<size_t>(0);
  return [words = std::move(words), index] { return words.at((*index)++); };
}

TEST(CredentialNumberTest, MapsWordsOntoTheTenDigitRange) {
  struct Case {
    std::vector<uint64_t> words;
    int64_t expected;
  } cases[] = {
      {{0}, 1000000000},
      {{kRange - 1}, 9999999999},
      {{kRange}, 1000000000},
      {{kAcceptBelow - 1}, 9999999999},
      // Words from the short last stretch of the 64-bit range would favour the low numbers.
      {{kAcceptBelow, 5}, 1000000005},
      {{std::numeric_limits<uint64_t>::max(), kAcceptBelow, 7}, 1000000007},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CredentialNumberFrom(Words(c.words)), c.expected) << c.words.front();
  }
}

TEST(CredentialNumberTest, SystemDrawsAreTenDigitsAndVary) {
  std::set<int64_t> seen;
  for (int i = 0; i < 1000; ++i) {
    const int64_t number = NewCredentialNumber();
    ASSERT_GE(number, kFirstCredentialNumber);
    ASSERT_LE(number, kLastCredentialNumber);
    ASSERT_EQ(std::to_string(number).size(), 10u);
    seen.insert(number);
  }
  // Draws made within the same clock tick must still differ.
  EXPECT_GT(seen.size(), 990u);
}

TEST(CredentialNumberTest, SystemDrawsCoverTheWholeRange) {
  // The leading digit is uniform over 1..9: with 9000 draws each digit shows about 1000 times.
  int leading[10] = {};
  for (int i = 0; i < 9000; ++i) ++leading[NewCredentialNumber() / 1000000000];
  EXPECT_EQ(leading[0], 0);
  for (int digit = 1; digit <= 9; ++digit) {
    EXPECT_GT(leading[digit], 800) << digit;
    EXPECT_LT(leading[digit], 1200) << digit;
  }
}

}  // namespace
}  // namespace platform
