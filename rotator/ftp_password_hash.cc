// The password is read, hashed and printed as its entry; it goes to no stream and no file.
#include "rotator/ftp_password_hash.h"

#include <exception>
#include <istream>
#include <ostream>

#include "base/error.h"
#include "base/md5.h"

namespace rotator {

namespace {

std::string ReadPassword(std::istream& in) {
  std::string line;
  if (!std::getline(in, line) && !in.eof()) {
    throw base::Error(base::kInvalidSetting, "cannot read the password from standard input");
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) {
    throw base::Error(base::kInvalidSetting,
                      "no password on standard input: give it as the first line");
  }
  return line;
}

}  // namespace

std::string FtpPasswordEntry(std::string_view salt, std::string_view password) {
  std::string salted(salt);
  salted.append(password);
  const base::Md5Digest digest = base::Md5(salted);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string entry(salt);
  for (const uint8_t byte : digest) {
    entry.push_back(kHex[byte >> 4]);
    entry.push_back(kHex[byte & 0xf]);
  }
  return entry;
}

std::string DrawSalt(const std::function<uint64_t()>& random_word) {
  std::string salt;
  for (int i = 0; i < 2; ++i) salt.push_back(static_cast<char>('a' + random_word() % 26));
  return salt;
}

int PrintFtpPasswordHash(std::string_view program, std::istream& in, std::ostream& out,
                         std::ostream& err, const std::function<uint64_t()>& random_word) {
  try {
    const std::string password = ReadPassword(in);
    const std::string entry = FtpPasswordEntry(DrawSalt(random_word), password);
    out << entry << '\n';
    out.flush();
    if (!out) throw base::Error(base::kInternalError, "cannot write to standard output");
    return 0;
  } catch (const std::exception& failure) {
    err << base::ErrorLine(program, failure) << '\n';
    return 1;
  }
}

}  // namespace rotator
