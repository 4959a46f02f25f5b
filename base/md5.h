// MD5 (RFC 1321) of a byte string. The FTP server keeps an account's password as the MD5 of a
// salt and the password, so the rotation programs need the digest to make that entry; it is a
// file format here, not a protection. A plain function: call it from any thread.
#ifndef KAVRO_BASE_MD5_H_
#define KAVRO_BASE_MD5_H_

#include <array>
#include <cstdint>
#include <string_view>

namespace base {

using Md5Digest = std::array<uint8_t, 16>;

Md5Digest Md5(std::string_view bytes);

}  // namespace base

#endif  // KAVRO_BASE_MD5_H_
