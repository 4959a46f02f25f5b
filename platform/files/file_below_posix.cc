// The walk below a trusted folder with openat(2) and O_NOFOLLOW: every name is opened relative to
// the folder before it, so that a name changed between two steps cannot send the walk elsewhere.
#include "platform/files/file_below_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace platform {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

WalkProblem ProblemAt(const std::string& path, int number) {
  return {number, path, std::strerror(number)};
}

// Why `name` in `folder_fd` could not be opened as a folder, from what stands there.
WalkProblem NotAFolder(int folder_fd, const std::string& name, const std::string& path,
                       int number) {
  struct stat status;
  if (number == ENOTDIR || number == ELOOP) {
    if (fstatat(folder_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISLNK(status.st_mode)) return {ELOOP, path, "is a symbolic link"};
      if (!S_ISDIR(status.st_mode)) return {ENOTDIR, path, "is not a folder"};
    }
  }
  return ProblemAt(path, number);
}

}  // namespace

int OpenHoldingFolder(const FileBelow& file, WalkProblem* problem) {
  int fd = open(file.folder.c_str(), kFolderFlags);
  if (fd < 0) {
    *problem = ProblemAt(file.folder, errno);
    return -1;
  }
  std::string path = file.folder;
  std::string_view rest = file.below;
  for (size_t slash; (slash = rest.find('/')) != std::string_view::npos;
       rest.remove_prefix(slash + 1)) {
    const std::string name(rest.substr(0, slash));
    if (name.empty()) continue;  // "a//b"
    path += "/" + name;
    if (name == "." || name == "..") {
      close(fd);
      *problem = {EINVAL, path, "leads out of the folder"};
      return -1;
    }
    const int next = openat(fd, name.c_str(), kFolderFlags | O_NOFOLLOW);
    if (next < 0) {
      *problem = NotAFolder(fd, name, path, errno);
      close(fd);
      return -1;
    }
    close(fd);
    fd = next;
  }
  if (rest.empty() || rest == "." || rest == "..") {
    close(fd);
    *problem = {EINVAL, file.Path(), "names no file in the folder"};
    return -1;
  }
  return fd;
}

const char* KindOf(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "a regular file";
}

base::Error NotRegular(const std::string& what, mode_t mode) {
  return NotRegular(what, std::string(KindOf(mode)));
}

}  // namespace platform
