/*
 * Follows the link /proc/self/exe and cuts the path at its last slash, so the answer does not
 * depend on the working folder.
 */
#include "platform/program_folder.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/error.h"

namespace platform {

std::string ProgramFolder() {
  std::string path(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length < 0 || static_cast<size_t>(length) >= path.size()) {
    // errno is set only when readlink itself failed.
    const int number = length < 0 ? errno : ENAMETOOLONG;
    throw base::SystemError("cannot find the program's folder", number);
  }
  path.resize(static_cast<size_t>(length));
  const size_t slash = path.rfind('/');
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace platform
