// File versions and whole-file reads through stat(2) and read(2).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/error.h"
#include "platform/files/file_status.h"
#include "platform/files/file_status_posix.h"
#include "platform/unique_fd_posix.h"

namespace platform {

namespace {

[[noreturn]] void CannotRead(const char* path, int error) {
  throw base::SystemError(std::string("cannot read ") + path, error);
}

void CheckRegular(const char* path, const struct stat& status) {
  if (S_ISREG(status.st_mode)) return;
  CannotRead(path, S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
}

}  // namespace

FileVersion FileVersionOf(const struct stat& status) {
  return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
          static_cast<int64_t>(status.st_size),
          static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec};
}

std::optional<FileVersion> RegularFileVersion(const char* path) {
  struct stat status;
  if (stat(path, &status) != 0) {
    if (errno == ENOENT) return std::nullopt;
    CannotRead(path, errno);
  }
  CheckRegular(path, status);
  return FileVersionOf(status);
}

std::optional<FileContent> ReadRegularFile(const char* path, int64_t largest) {
  const UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT) return std::nullopt;
    CannotRead(path, errno);
  }
  struct stat status;
  if (fstat(fd.get(), &status) != 0) CannotRead(path, errno);
  CheckRegular(path, status);
  if (status.st_size >= largest) CannotRead(path, EFBIG);
  FileContent content;
  content.version = FileVersionOf(status);
  // One byte more than the status says, so that the read that finds the end needs no growth
  // (growing would copy the whole file).
  std::string& bytes = content.bytes;
  bytes.resize(static_cast<size_t>(status.st_size) + 1);
  size_t have = 0;
  for (;;) {
    if (have == bytes.size()) bytes.resize(have + 4096);  // the file grew meanwhile
    const ssize_t n = read(fd.get(), bytes.data() + have, bytes.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      CannotRead(path, errno);
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  bytes.resize(have);
  return content;
}

}  // namespace platform
