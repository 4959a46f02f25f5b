// The streaming server's per-user file: two CR LF lines, the password line and the account's
// fixed settings, in the ANSI code page.
#ifndef KAVRO_ROTATOR_USER_FILE_H_
#define KAVRO_ROTATOR_USER_FILE_H_

#include <string>

#include "base/value.h"

namespace rotator {

// The file's bytes for password `number` and the catalogue's `lepath` (Null gives an empty
// first field). Throws base::Error for a character the code page cannot hold.
std::string UserFileBytes(const base::Value& number, const base::Value& lepath);

}  // namespace rotator

#endif  // KAVRO_ROTATOR_USER_FILE_H_
