// Replacing a file that another program reads (a server's configuration or user file): a reader
// at any moment, and the disk after a crash, holds either the old content or the new one, never a
// mix and never none; the file stays the server's (owner, group, mode and access control list
// kept); and no temporary file of ours outlives a crash in the folder.
// Safe from any thread.
#ifndef KAVRO_PLATFORM_FILES_ATOMIC_FILE_H_
#define KAVRO_PLATFORM_FILES_ATOMIC_FILE_H_

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/files/file_below.h"
#include "platform/files/file_status.h"

namespace platform {

// Replaces the content of the file at `path` with `bytes`, holding the lock of its folder
// (folder_lock.h) throughout:
// - the new content goes to a file in the same folder that has no name (where the file system
//   can make one; elsewhere a name of ours, ".kavro-<pid>-<n>.tmp"), which gets the old file's
//   owner, group, mode and access control list, is written and flushed to disk, and only then
//   named, renamed over `path`, and the folder flushed;
// - temporaries of ours that a writer which died left in the folder are removed first: every
//   writer of ours holds the folder's lock while its temporary has a name, so any found under the
//   lock are leftovers;
// - a new file is made as any new file in the folder would be (0644 less the umask, the folder's
//   default access list, the folder's group when it is setgid);
// - a symbolic link at `path` is followed: its target is replaced;
// - a file we may not write is left alone, as a write in place would leave it;
// - on Windows, a reader that holds the file open without sharing its deletion keeps it from
//   being replaced: the replacement is tried again for about a second, then fails (EACCES).
// When the old file's owner, group, mode or access list cannot be given to the new one (not
// permitted), nothing is replaced. Other extended attributes are not copied: none of the servers
// we write for uses them, and a security label is the security policy's to give, as it is to any
// file the server itself makes there.
//
// Returns nullopt on success (with the new file's version in `*written` when asked for),
// otherwise the failure, with the old file untouched: its number is the errno, its description
// one line that names the file, or the folder where it is the folder that keeps the write from
// happening ("cannot write in /srv/ftp: Permission denied", "cannot keep owner ftpsrv of
// /srv/ftp/ServUDaemon.ini: run as that user or as root"). Only a failed flush of the folder
// comes after the rename: the new content is then in place but may not yet be on disk.
std::optional<base::Error> TryReplaceFile(const std::string& path, std::string_view bytes,
                                          FileVersion* written = nullptr);

// The same for a file below a trusted folder (file_below.h), in the folder that holds it, under
// that folder's lock (waited for without a bound of its own: folder_lock.h). Only a regular file
// is replaced, or a missing one made: a symbolic link at the file (ELOOP, "cannot write <label>: it
// is a symbolic link") or on the way below the folder ("cannot write in <folder>: it is a symbolic
// link"), a folder, a FIFO, a socket or a device is a failure, and nothing is written; neither a
// link nor the file it names is touched. Descriptions name the file by its label. On Linux the
// new file is renamed over the name relative to the folder held open, which replaces whatever
// took the file's place meanwhile, a link included. Windows replaces by name only: the file is
// looked at on a handle that follows no reparse point just before, and a symbolic link made in its
// place between that look and the replacement (which takes the right to make symbolic links, an
// administrator's by default) is not seen.
std::optional<base::Error> TryReplaceFile(const FileBelow& file, std::string_view bytes,
                                          FileVersion* written = nullptr);

}  // namespace platform

#endif  // KAVRO_PLATFORM_FILES_ATOMIC_FILE_H_
