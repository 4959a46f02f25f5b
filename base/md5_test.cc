#include "base/md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace base {
namespace {

std::string Hex(const Md5Digest& digest) {
  std::string hex;
  for (const uint8_t byte : digest) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", byte);
    hex += two;
  }
  return hex;
}

// The test suite of RFC 1321, and inputs on each side of the padding's block boundary (55, 56
// and 64 bytes), whose digests are md5sum(1)'s.
TEST(Md5, DigestsOfTheReferenceSuite) {
  const struct {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
      {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
      {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
      {"cbTestPassword", "8ea58f0751baa5af391253f7dadd3d46"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Hex(Md5(c.input)), c.digest) << c.input.size() << " bytes: " << c.input;
  }
}

// Bytes above 0x7f are taken as they are, not as signed characters.
TEST(Md5, HighBytes) { EXPECT_EQ(Hex(Md5("\xff\xfe\x80")), "45a6eeda47eb0845d0095f2f0576e2f7"); }

}  // namespace
}  // namespace base
