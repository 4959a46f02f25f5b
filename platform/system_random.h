// The operating system's cryptographic random generator. Safe from any thread.
#ifndef KAVRO_PLATFORM_SYSTEM_RANDOM_H_
#define KAVRO_PLATFORM_SYSTEM_RANDOM_H_

#include <cstdint>

namespace platform {

// A uniform 64-bit word; throws base::Error (errno) if the generator fails.
uint64_t SystemRandomWord();

}  // namespace platform

#endif  // KAVRO_PLATFORM_SYSTEM_RANDOM_H_
