// File versions and whole-file reads through fstatat(2) and read(2): a plain path from the current
// folder with links followed, a FileBelow from the folder that holds it with none followed. A file
// is opened non-blocking, so that a FIFO put in its place between the look at it and the open
// holds up nothing, and its type is checked again on the opened descriptor.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/error.h"
#include "platform/files/file_below_posix.h"
#include "platform/files/file_status.h"
#include "platform/files/file_status_posix.h"
#include "platform/unique_fd_posix.h"

namespace platform {

namespace {

// Where a file is, and how its failures are told.
struct Place {
  int folder_fd = AT_FDCWD;
  std::string name;
  bool below = false;  // a FileBelow's: no link followed, failures worded by file_below.h
  std::string label;   // how failures name the file
};

[[noreturn]] void CannotRead(const Place& place, int error) {
  throw base::SystemError("cannot read " + place.label, error);
}

void CheckRegular(const Place& place, const struct stat& status) {
  if (S_ISREG(status.st_mode)) return;
  if (place.below) throw NotRegular("cannot read " + place.label, status.st_mode);
  CannotRead(place, S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
}

// The status of the file at `place`; false when nothing is there.
bool StatusAt(const Place& place, struct stat* status) {
  if (fstatat(place.folder_fd, place.name.c_str(), status, place.below ? AT_SYMLINK_NOFOLLOW : 0) !=
      0) {
    if (errno == ENOENT) return false;
    CannotRead(place, errno);
  }
  CheckRegular(place, *status);
  return true;
}

// The regular file at `place`, opened for reading, or -1 when nothing is there.
int OpenAt(const Place& place, struct stat* status) {
  // Looked at first, so that a device or FIFO found there is not even opened.
  if (!StatusAt(place, status)) return -1;
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (place.below ? O_NOFOLLOW : 0);
  const int fd = openat(place.folder_fd, place.name.c_str(), flags);
  if (fd < 0) {
    if (errno == ENOENT) return -1;
    // What took the file's place meanwhile: a link (ELOOP), a socket (ENXIO).
    struct stat now;
    if (place.below &&
        fstatat(place.folder_fd, place.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(now.st_mode)) {
      CheckRegular(place, now);
    }
    CannotRead(place, errno);
  }
  UniqueFd opened(fd);
  if (fstat(fd, status) != 0) CannotRead(place, errno);
  CheckRegular(place, *status);
  return opened.release();
}

std::optional<FileContent> ReadAt(const Place& place, int64_t largest) {
  struct stat status;
  const UniqueFd fd(OpenAt(place, &status));
  if (!fd.valid()) return std::nullopt;
  if (status.st_size >= largest) CannotRead(place, EFBIG);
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
      CannotRead(place, errno);
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  bytes.resize(have);
  return content;
}

Place PlainPlace(const char* path) { return {AT_FDCWD, path, false, path}; }

// The place of a file below its folder, with the holding folder opened into `folder`; false when
// a name on the way is missing.
bool PlaceBelow(const FileBelow& file, Place* place, int* folder) {
  WalkProblem problem;
  *folder = OpenHoldingFolder(file, &problem);
  if (*folder < 0) {
    if (problem.number == ENOENT) return false;
    throw WalkFailure("cannot read " + file.Label(), /*holding=*/"", problem);
  }
  *place = {*folder, file.Name(), true, file.Label()};
  return true;
}

}  // namespace

FileVersion FileVersionOf(const struct stat& status) {
  return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
          static_cast<int64_t>(status.st_size),
          static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec};
}

std::optional<FileVersion> RegularFileVersion(const char* path) {
  struct stat status;
  if (!StatusAt(PlainPlace(path), &status)) return std::nullopt;
  return FileVersionOf(status);
}

std::optional<FileVersion> RegularFileVersion(const FileBelow& file) {
  Place place;
  int folder = -1;
  if (!PlaceBelow(file, &place, &folder)) return std::nullopt;
  const UniqueFd held(folder);
  struct stat status;
  if (!StatusAt(place, &status)) return std::nullopt;
  return FileVersionOf(status);
}

std::optional<FileContent> ReadRegularFile(const char* path, int64_t largest) {
  return ReadAt(PlainPlace(path), largest);
}

std::optional<FileContent> ReadRegularFile(const FileBelow& file, int64_t largest) {
  Place place;
  int folder = -1;
  if (!PlaceBelow(file, &place, &folder)) return std::nullopt;
  const UniqueFd held(folder);
  return ReadAt(place, largest);
}

std::optional<std::string> ReadStartOfRegularFile(const FileBelow& file, size_t count) {
  Place place;
  int folder = -1;
  if (!PlaceBelow(file, &place, &folder)) return std::nullopt;
  const UniqueFd held(folder);
  struct stat status;
  const UniqueFd fd(OpenAt(place, &status));
  if (!fd.valid()) return std::nullopt;
  std::string start(count, '\0');
  size_t have = 0;
  while (have < count) {
    const ssize_t n = read(fd.get(), start.data() + have, count - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      CannotRead(place, errno);
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  start.resize(have);
  return start;
}

}  // namespace platform
