#include "rotator/ftp_password_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

namespace rotator {
namespace {

TEST(FtpPasswordEntry, PublicVectorAndForm) {
  EXPECT_EQ(FtpPasswordEntry("cb", "TestPassword"), "cb8EA58F0751BAA5AF391253F7DADD3D46");
  // The salt leads and takes part in the digest: another salt, another digest.
  const std::string other = FtpPasswordEntry("zz", "TestPassword");
  EXPECT_EQ(other.substr(0, 2), "zz");
  EXPECT_NE(other.substr(2), std::string("8EA58F0751BAA5AF391253F7DADD3D46"));
}

TEST(DrawSalt, TwoLowercaseLettersOverTheWholeAlphabet) {
  uint64_t next = 0;
  std::string seen;
  for (int i = 0; i < 13; ++i) {
    const std::string salt = DrawSalt([&] { return next++; });
    ASSERT_EQ(salt.size(), 2u);
    seen += salt;
  }
  EXPECT_EQ(seen, "abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(DrawSalt([] { return UINT64_MAX; }), "pp");  // 2^64 - 1 is 15 modulo 26
}

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

Outcome Command(const std::string& input, uint64_t word = 28) {  // 28 % 26 gives 'c'
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  const int status = PrintFtpPasswordHash("kavrosvc", in, out, err, [&] { return word; });
  return {status, out.str(), err.str()};
}

// The first line is the password, whatever ends it; the entry is the only output.
TEST(PrintFtpPasswordHash, PrintsTheEntryOfTheFirstLine) {
  for (const std::string input :
       {"TestPassword", "TestPassword\n", "TestPassword\r\n", "TestPassword\nsecond line\n"}) {
    const Outcome run = Command(input);
    EXPECT_EQ(run.status, 0) << input;
    EXPECT_EQ(run.out, FtpPasswordEntry("cc", "TestPassword") + "\n") << input;
    EXPECT_EQ(run.err, "") << input;
  }
}

TEST(PrintFtpPasswordHash, RefusesWithOneLineAndNoPassword) {
  for (const std::string input : {"", "\n", "\r\n"}) {
    const Outcome run = Command(input);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "kavrosvc: error 380: no password on standard input: give it as the first line\n");
  }
}

TEST(PrintFtpPasswordHash, AFailureNeverShowsThePassword) {
  const std::string password = "made-up-Secret-7731";
  std::istringstream in(password + "\n");
  std::ostringstream out;
  std::ostringstream err;
  const int status = PrintFtpPasswordHash(
      "kavrosvc", in, out, err, []() -> uint64_t { throw std::runtime_error("no entropy"); });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "kavrosvc: error 51: no entropy\n");

  // A standard output that takes nothing: one error line, status 1.
  std::istringstream again(password);
  std::ostringstream closed;
  closed.setstate(std::ios::badbit);
  std::ostringstream err2;
  EXPECT_EQ(PrintFtpPasswordHash("kavrosvc", again, closed, err2, [] { return uint64_t{0}; }), 1);
  EXPECT_EQ(err2.str(), "kavrosvc: error 51: cannot write to standard output\n");
}

}  // namespace
}  // namespace rotator
