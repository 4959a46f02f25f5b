// Cheap change detection for files on local disks. Once a file has been checked, learning that
// nothing has happened to it since costs one system call without a path lookup, where a status
// check walks the whole path: the slot search reads thousands of keys of one file in a row.
//
// A file counts as possibly changed when it is written, truncated, renamed, replaced or removed
// by any process, through any of its names, or when its folder or a folder above it is renamed
// or removed. Such a change shows up as soon as the call that made it has returned. Where a
// change could go unseen (writes from other machines on network file systems, paths that pass
// through symbolic links, relative paths), a file is not watched and callers check its status
// every time. Safe to use from several threads.
#ifndef KAVRO_PLATFORM_FILES_FILE_WATCH_H_
#define KAVRO_PLATFORM_FILES_FILE_WATCH_H_

#include <cstdint>

namespace platform {

// Watches `path`, its folder and the folders above it. True when from now on every change to
// what `path` names moves ChangeEpochs().changes; false when the caller must check the file's
// status itself. Call it before checking the file's status, so that no change falls between the
// two.
bool WatchFile(const char* path);

// What the watches have seen so far. `changes` moves with every event that may have changed a
// watched file; `rewrites` moves as well when a watched file had bytes written where it stands
// (rather than being replaced), which its status may not show: a rewrite to the same size within
// one tick of the file system's clock leaves the status as it was. Neither is ever zero.
struct ChangeEpochs {
  uint64_t changes = 0;
  uint64_t rewrites = 0;
};
ChangeEpochs CurrentChangeEpochs();

}  // namespace platform

#endif  // KAVRO_PLATFORM_FILES_FILE_WATCH_H_
