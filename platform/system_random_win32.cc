// The system generator through BCryptGenRandom, the system's preferred generator.
#include <windows.h>
// After <windows.h>, which it needs.
#include <bcrypt.h>

#include <cstdio>

#include "base/error.h"
#include "platform/system_random.h"

namespace platform {

uint64_t SystemRandomWord() {
  uint64_t word = 0;
  const NTSTATUS status = BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&word), sizeof word,
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status < 0) {
    char text[64];
    std::snprintf(text, sizeof text, "random number generator failed: status 0x%08lX",
                  static_cast<unsigned long>(status));
    throw base::Error(static_cast<long>(status), text);
  }
  return word;
}

}  // namespace platform
