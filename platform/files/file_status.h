// What the profile cache and the rotation programs need to know of a file on disk: its version,
// which tells one state of the file from the next, and its content read in one go. A missing file
// is an answer here, not a failure: the profile functions read it as an empty one. Only a regular
// file is read: a FIFO, socket, device or folder is a failure, found without waiting on it.
// Plain functions of their arguments: safe from any thread.
#ifndef KAVRO_PLATFORM_FILES_FILE_STATUS_H_
#define KAVRO_PLATFORM_FILES_FILE_STATUS_H_

#include <cstdint>
#include <optional>
#include <string>

#include "platform/files/file_below.h"

namespace platform {

// A file counts as unchanged while its device, inode, size and modification time (nanoseconds)
// stay the same: a replacement, a write or a truncation gives it another version.
struct FileVersion {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t mtime_ns = 0;
  bool operator==(const FileVersion&) const = default;
};

// The version of the regular file at `path` (a symbolic link followed); nullopt when nothing is
// there. Throws base::Error when the version cannot be told, numbered with the errno (EISDIR for
// a folder, EINVAL for anything else that is not a regular file): "cannot read <path>: <reason>".
std::optional<FileVersion> RegularFileVersion(const char* path);

// The same for a file below a trusted folder, as file_below.h says: a symbolic link at a name
// below the folder fails (ELOOP), and the description names the file by its label.
std::optional<FileVersion> RegularFileVersion(const FileBelow& file);

struct FileContent {
  std::string bytes;
  FileVersion version;  // of the file as it was read
};

// The whole regular file at `path`; nullopt when nothing is there. Throws base::Error as above,
// and with EFBIG for a file of `largest` bytes or more.
std::optional<FileContent> ReadRegularFile(const char* path, int64_t largest);
std::optional<FileContent> ReadRegularFile(const FileBelow& file, int64_t largest);

// The first `count` bytes of the regular file below the folder (all of it when it is shorter);
// nullopt when nothing is there. Throws base::Error as RegularFileVersion does.
std::optional<std::string> ReadStartOfRegularFile(const FileBelow& file, size_t count);

}  // namespace platform

#endif  // KAVRO_PLATFORM_FILES_FILE_STATUS_H_
