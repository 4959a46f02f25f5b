#include "platform/credential_number.h"

#include <limits>

#include "platform/system_random.h"

namespace platform {

namespace {

constexpr uint64_t kRangeSize = kLastCredentialNumber - kFirstCredentialNumber + 1;
// The largest multiple of the range size that 64 bits hold: words at or above it are rejected.
constexpr uint64_t kAcceptBelow = std::numeric_limits<uint64_t>::max() / kRangeSize * kRangeSize;

}  // namespace

int64_t CredentialNumberFrom(const std::function<uint64_t()>& random_word) {
  for (;;) {
    const uint64_t word = random_word();
    if (word < kAcceptBelow) {
      return kFirstCredentialNumber + static_cast<int64_t>(word % kRangeSize);
    }
  }
}

int64_t NewCredentialNumber() { return CredentialNumberFrom(SystemRandomWord); }

}  // namespace platform
