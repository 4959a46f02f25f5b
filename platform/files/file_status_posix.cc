// File identity and whole-file reads through stat(2) and read(2).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/file_status.h"
#include "platform/files/file_status_posix.h"

namespace platform {

namespace {

int RegularOrWhy(const struct stat& status) {
  if (S_ISREG(status.st_mode)) return 0;
  return S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
}

}  // namespace

FileIdentity FileIdentityOf(const struct stat& status) {
  return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
          static_cast<int64_t>(status.st_size),
          static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec};
}

int RegularFileIdentity(const char* path, FileIdentity* identity) {
  struct stat status;
  if (stat(path, &status) != 0) return errno;
  if (const int error = RegularOrWhy(status); error != 0) return error;
  *identity = FileIdentityOf(status);
  return 0;
}

int ReadRegularFile(const char* path, int64_t largest, std::string* bytes, FileIdentity* identity) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat status;
  int error = fstat(fd, &status) != 0 ? errno : RegularOrWhy(status);
  if (error == 0 && status.st_size >= largest) error = EFBIG;
  if (error == 0) {
    // One byte more than the status says, so that the read that finds the end needs no growth
    // (growing would copy the whole file).
    bytes->resize(static_cast<size_t>(status.st_size) + 1);
    size_t have = 0;
    for (;;) {
      if (have == bytes->size()) bytes->resize(have + 4096);  // the file grew meanwhile
      const ssize_t n = read(fd, bytes->data() + have, bytes->size() - have);
      if (n < 0) {
        if (errno == EINTR) continue;
        error = errno;
        break;
      }
      if (n == 0) break;
      have += static_cast<size_t>(n);
    }
    bytes->resize(have);
    *identity = FileIdentityOf(status);
  }
  close(fd);
  return error;
}

}  // namespace platform
