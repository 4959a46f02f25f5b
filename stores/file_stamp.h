// FileStamp: what tells one state of a file from another (which file is at the path, its size and
// when it was last written), so that a connection kept open to a file database is used again only
// while the file is the same and unchanged. A plain function: call it from any thread.
#ifndef KAVRO_STORES_FILE_STAMP_H_
#define KAVRO_STORES_FILE_STAMP_H_

#include <optional>
#include <string>

namespace stores {

// The stamp of the regular file at `path`; none when there is no such file.
std::optional<std::string> FileStamp(const std::string& path);

}  // namespace stores

#endif  // KAVRO_STORES_FILE_STAMP_H_
