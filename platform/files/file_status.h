// What the profile cache needs to know of a file on disk: an identity that tells one version of a
// file from the next, and its whole content read in one go. Plain functions of their arguments:
// safe from any thread.
#ifndef KAVRO_PLATFORM_FILES_FILE_STATUS_H_
#define KAVRO_PLATFORM_FILES_FILE_STATUS_H_

#include <cstdint>
#include <string>

namespace platform {

// A file counts as unchanged while its device, inode, size and modification time (nanoseconds)
// stay the same.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t mtime_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the regular file at `path`. Returns 0, or the errno: ENOENT when it is absent,
// EISDIR for a folder, EINVAL for anything else that is not a regular file.
int RegularFileIdentity(const char* path, FileIdentity* identity);

// Reads the whole regular file at `path` into `bytes`, and its identity as read into `identity`.
// Returns 0 or the errno, as above; EFBIG for a file of `largest` bytes or more.
int ReadRegularFile(const char* path, int64_t largest, std::string* bytes, FileIdentity* identity);

}  // namespace platform

#endif  // KAVRO_PLATFORM_FILES_FILE_STATUS_H_
