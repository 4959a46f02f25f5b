// Paths as the file functions take them apart and follow them: the folder and the name a path is
// written with, and the file that a write to a path replaces. Plain functions of their arguments
// (and of the disk, for WriteTarget): safe from any thread.
#ifndef KAVRO_PLATFORM_FILES_FILE_PATH_H_
#define KAVRO_PLATFORM_FILES_FILE_PATH_H_

#include <string>
#include <string_view>

namespace platform {

// The separator the system writes paths with, between the parts that the program joins: "\" on
// Windows, "/" elsewhere. (Both are taken apart below, on Windows.)
extern const char kPathSeparator[];

// The folder part of `path` as it is written: everything before its last separator, the root for
// a name at the root, "." for a bare name. Nothing is looked up on disk, so a symbolic link at
// `path` counts as a file of this folder.
std::string FolderOfPath(std::string_view path);

// The name part of `path`: everything after its last separator.
std::string NameOfPath(std::string_view path);

// The file that a write to `path` replaces: the file a symbolic link at `path` names (with every
// link on the way resolved), otherwise `path` itself, also for a dangling link, which the write
// replaces by a file. FolderOfPath(WriteTarget(path)) is the folder in which the new file is made
// and whose lock a writer holds (folder_lock.h).
std::string WriteTarget(const std::string& path);

}  // namespace platform

#endif  // KAVRO_PLATFORM_FILES_FILE_PATH_H_
