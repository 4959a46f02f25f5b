// What tells files apart, for connections kept open to a file database: FileIdentity names the
// file at a path (a file replaced by another at the same path has another one), FileStamp also
// its size and when it was last written. Plain functions: call them from any thread.
#ifndef KAVRO_STORES_FILE_STAMP_H_
#define KAVRO_STORES_FILE_STAMP_H_

#include <optional>
#include <string>

namespace stores {

// The identity and the stamp of the regular file at `path`; none when there is no such file.
std::optional<std::string> FileIdentity(const std::string& path);
std::optional<std::string> FileStamp(const std::string& path);

}  // namespace stores

#endif  // KAVRO_STORES_FILE_STAMP_H_
