// POSIX paths: '/' separates, and realpath(3) resolves a symbolic link.
#include <stdlib.h>
#include <sys/stat.h>

#include "platform/files/file_path.h"

namespace platform {

const char kPathSeparator[] = "/";

std::string FolderOfPath(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string NameOfPath(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string WriteTarget(const std::string& path) {
  struct stat link;
  if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;  // a dangling link is replaced by the file
  std::string target = real;
  free(real);
  return target;
}

}  // namespace platform
