// The streaming server's per-user file: two CR LF lines, the password line and the account's
// fixed settings, in the ANSI code page.
#ifndef KAVRO_ROTATOR_USER_FILE_H_
#define KAVRO_ROTATOR_USER_FILE_H_

#include <string>

#include "stores/value.h"

namespace rotator {

// The file's bytes for password `number` and the catalogue's `lepath` (Null gives an empty
// first field). Throws stores::Error for a character the code page cannot hold.
std::string UserFileBytes(const stores::Value& number, const stores::Value& lepath);

}  // namespace rotator

#endif  // KAVRO_ROTATOR_USER_FILE_H_
