// The system generator through getrandom(2), which blocks only until the kernel's pool is seeded
// once after boot.
#include <sys/random.h>

#include <cerrno>

#include "base/error.h"
#include "platform/system_random.h"

namespace platform {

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

}  // namespace platform
