// Credential numbers: the ten-digit passwords and account-name suffixes the rotation program hands
// out. They are drawn from the operating system's cryptographic generator, uniform over
// 1000000000 .. 9999999999, so that a published credential tells nothing about the next one.
// Safe from any thread.
#ifndef KAVRO_PLATFORM_CREDENTIAL_NUMBER_H_
#define KAVRO_PLATFORM_CREDENTIAL_NUMBER_H_

#include <cstdint>
#include <functional>

namespace platform {

inline constexpr int64_t kFirstCredentialNumber = 1000000000;
inline constexpr int64_t kLastCredentialNumber = 9999999999;

// A fresh number from the system generator; throws base::Error (errno) if the generator fails.
int64_t NewCredentialNumber();

// The number made from a source of uniform 64-bit words: words that would favour part of the
// range are thrown away and the next one is taken, so every number is equally likely.
int64_t CredentialNumberFrom(const std::function<uint64_t()>& random_word);

}  // namespace platform

#endif  // KAVRO_PLATFORM_CREDENTIAL_NUMBER_H_
