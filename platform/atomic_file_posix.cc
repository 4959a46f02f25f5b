// Durable replacement of a file on POSIX: temporary file, fsync, rename, fsync of the folder.
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/file_status_posix.h"

namespace platform {
namespace {

// The file a write should replace: the target of a symbolic link, otherwise `path` itself.
std::string ResolveTarget(const std::string& path) {
  struct stat link;
  if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;  // a dangling link is replaced by the file
  std::string target = real;
  free(real);
  return target;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A name for the temporary file, unique within the process and very likely across processes.
std::string TemporaryName(const std::string& target) {
  static std::atomic<unsigned long> counter{0};
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, ".%ld.%lu.%llx", static_cast<long>(getpid()), counter++,
                static_cast<unsigned long long>(now));
  const size_t slash = target.rfind('/');
  const size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  return target.substr(0, name_at) + "." + target.substr(name_at) + suffix + ".tmp";
}

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

int FlushFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  // Some file systems cannot flush a folder; their rename is as durable as it gets.
  return error == EINVAL ? 0 : error;
}

}  // namespace

int ReplaceFileDurably(const std::string& path, std::string_view bytes) {
  FileIdentity written;
  return ReplaceFileDurably(path, bytes, &written);
}

int ReplaceFileDurably(const std::string& path, std::string_view bytes, FileIdentity* written) {
  const std::string target = ResolveTarget(path);
  struct stat old;
  bool exists = stat(target.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return errno;
  // The rename would get past a file's own write permission; a file we may not write stays.
  if (exists && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return errno;

  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = TemporaryName(target);
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && (errno != EEXIST || attempt == 100)) return errno;
  }

  int error = WriteAll(fd, bytes);
  if (error == 0 && exists) {
    if (fchmod(fd, old.st_mode & 07777) != 0) error = errno;
    // Keep the owner and group where we may; a server reading the file by its group still can.
    if (error == 0 && (old.st_uid != geteuid() || old.st_gid != getegid())) {
      if (fchown(fd, old.st_uid, old.st_gid) != 0 &&
          fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
        // Not permitted: the mode is kept, the file now belongs to us.
      }
    }
  }
  if (error == 0 && fsync(fd) != 0) error = errno;
  struct stat status;
  if (error == 0 && fstat(fd, &status) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    unlink(temporary.c_str());
    return error;
  }
  *written = FileIdentityOf(status);
  return FlushFolder(FolderOf(target));
}

}  // namespace platform
