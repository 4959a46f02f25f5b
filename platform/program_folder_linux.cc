// The executable's folder from /proc/self/exe; the rest through POSIX.
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/error.h"
#include "platform/program_folder.h"

namespace platform {

std::string ProgramFolder() {
  std::string path(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  // readlink cuts a long path without reporting an error, so a result that fills all 4096 bytes
  // may be incomplete and is refused.
  if (length < 0 || static_cast<size_t>(length) >= path.size()) {
    throw base::SystemError("cannot find the program's folder", length < 0 ? errno : ENAMETOOLONG);
  }
  path.resize(static_cast<size_t>(length));
  const size_t slash = path.rfind('/');
  // "/opt/app/run" has its last slash at 8 and gives "/opt/app"; for "/run" it is at 0, where
  // substr would give an empty string.
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

void EnterFolder(const std::string& folder) {
  if (chdir(folder.c_str()) != 0) throw base::SystemError("cannot enter " + folder, errno);
}

long ProcessId() { return static_cast<long>(getpid()); }

}  // namespace platform
