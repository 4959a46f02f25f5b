// The streaming server's per-user file: two CR LF lines, the password line and the account's
// fixed settings, in the ANSI code page; and the one question asked of a file already there,
// whether it holds a given password.
// Plain functions: safe from any thread (UserFileBytes converts in the process's code page).
#ifndef KAVRO_ROTATOR_USER_FILE_H_
#define KAVRO_ROTATOR_USER_FILE_H_

#include <string>

#include "base/value.h"
#include "platform/files/file_below.h"

namespace rotator {

// The catalogue's row of a streaming server: what its user file is made from.
struct StreamingServer {
  base::Value servdizhi;
  base::Value lepath;
};

// The file's bytes for password `number` and the catalogue's `lepath` (Null gives an empty
// first field). Throws base::Error for a character the code page cannot hold.
std::string UserFileBytes(const base::Value& number, const base::Value& lepath);

// Whether the first line of the user file begins with the password field `password` (the text
// before the first ";" or the line's end). Reads no more of the file than that, and waits for
// nothing: a missing or unreadable file holds no password, and so does anything but a regular
// file reached without a symbolic link (file_below.h), which the writer then refuses.
bool UserFileHoldsPassword(const platform::FileBelow& file, const std::string& password);

}  // namespace rotator

#endif  // KAVRO_ROTATOR_USER_FILE_H_
