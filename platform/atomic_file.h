// Replacing a file so that a reader at any moment, and the disk after a crash, holds either the
// old content or the new one, never a mix and never none.
// Safe from any thread.
#ifndef KAVRO_PLATFORM_ATOMIC_FILE_H_
#define KAVRO_PLATFORM_ATOMIC_FILE_H_

#include <string>
#include <string_view>

#include "platform/file_status.h"

namespace platform {

// Writes `bytes` to a temporary file in the same folder, flushes it to disk, gives it the old
// file's permissions (a new file gets 0644 less the umask), renames it over `path` and flushes
// the folder. A symbolic link at `path` is followed: its target is replaced. A file that we may
// not write is left alone (EACCES), as a write in place would leave it.
// Returns 0 on success, otherwise the errno of the step that failed; the old file is then
// untouched. (Only a failed flush of the folder comes after the rename: the new content is then in
// place but may not yet be on disk.)
int ReplaceFileDurably(const std::string& path, std::string_view bytes);

// The same; on success `*written` holds the identity of the new file.
int ReplaceFileDurably(const std::string& path, std::string_view bytes, FileIdentity* written);

}  // namespace platform

#endif  // KAVRO_PLATFORM_ATOMIC_FILE_H_
