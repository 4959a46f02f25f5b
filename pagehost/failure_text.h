// What a failed page may tell, and to whom. The page's visitor gets the error number and a
// description without connection details (paths, host and role names, the values of a failing
// row); the host's log gets the whole description without the secrets. Plain functions.
#ifndef KAVRO_PAGEHOST_FAILURE_TEXT_H_
#define KAVRO_PAGEHOST_FAILURE_TEXT_H_

#include <string>
#include <vector>

#include "pagehost/config.h"

namespace pagehost {

// The texts of the application variables that must never be shown: every connection string
// among them, whole, and the passwords it carries in every form the record store knows.
std::vector<std::string> ApplicationSecrets(const Variables& application);

// `text` with every one of `secrets` blotted out as "***", longest first, so that a password
// inside a connection string cannot leave a piece behind.
std::string WithoutSecrets(std::string text, std::vector<std::string> secrets);

// `description` for a visitor: what a driver adds after DETAIL: or HINT: (the failing row) is
// dropped, and every quoted text (a socket path, a host, a role, a column) and every path
// becomes "...".
std::string WithoutConnectionDetails(const std::string& description);

}  // namespace pagehost

#endif  // KAVRO_PAGEHOST_FAILURE_TEXT_H_
