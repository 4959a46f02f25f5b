#include "platform/credential_number.h"

#include <sys/random.h>

#include <cerrno>
#include <limits>
#include <string>

#include "base/error.h"

namespace platform {

namespace {

constexpr uint64_t kRangeSize = kLastCredentialNumber - kFirstCredentialNumber + 1;
// The largest multiple of the range size that 64 bits hold: words at or above it are rejected.
constexpr uint64_t kAcceptBelow = std::numeric_limits<uint64_t>::max() / kRangeSize * kRangeSize;

uint64_t SystemRandomWord() {
  uint64_t word = 0;
  size_t filled = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&word);
  while (filled < sizeof word) {
    const ssize_t got = getrandom(bytes + filled, sizeof word - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw base::SystemError("random number generator failed", errno);
    }
    filled += static_cast<size_t>(got);
  }
  return word;
}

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
