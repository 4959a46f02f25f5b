// The FtpPasswordHash entry of rotator.ini made from a password: `--ftp-password-hash` reads the
// password the site publishes for its FTP servers and prints the entry, in the form the FTP
// server keeps an account's password in (two lowercase letters of salt, then the uppercase
// hexadecimal MD5 of the salt followed by the password). Plain functions: call them from any
// thread.
#ifndef KAVRO_ROTATOR_FTP_PASSWORD_HASH_H_
#define KAVRO_ROTATOR_FTP_PASSWORD_HASH_H_

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace rotator {

// The entry for `password` with `salt`: salt + uppercase hex MD5(salt + password), 34 characters
// for a salt of two.
std::string FtpPasswordEntry(std::string_view salt, std::string_view password);

// Two lowercase letters, each from one word of `random_word`.
std::string DrawSalt(const std::function<uint64_t()>& random_word);

// The command: the first line of `in` (its line break, and a carriage return before it, are not
// part of the password) gives the entry printed on `out` as one line; returns 0. Anything it
// cannot do (no password, a failed read or write, no random number) writes one error line of
// `program` on `err` and returns 1. Neither stream ever sees the password, and no file is written.
int PrintFtpPasswordHash(std::string_view program, std::istream& in, std::ostream& out,
                         std::ostream& err, const std::function<uint64_t()>& random_word);

}  // namespace rotator

#endif  // KAVRO_ROTATOR_FTP_PASSWORD_HASH_H_
