// Parsed profile files kept between calls, so that reading key after key of an unchanged file
// costs neither a read nor a parse. A file counts as unchanged while its device, inode, size and
// modification time (nanoseconds) stay the same. Where the file is watched (file_watch.h), that
// status is checked again only after the watch saw something happen, and a file the watch saw
// written where it stands is read again whatever its status says. Safe to use from several
// threads.
#ifndef KAVRO_PLATFORM_FILES_PROFILE_CACHE_H_
#define KAVRO_PLATFORM_FILES_PROFILE_CACHE_H_

#include <memory>
#include <string>
#include <string_view>

#include "platform/files/file_below.h"
#include "platform/files/file_status.h"
#include "platform/files/profile_parse.h"

namespace platform {

// How a cached copy is confirmed current: by the file's watch where it has one, otherwise by its
// status; or always by its status, before a write, which must never build on an outdated copy.
enum class Confirm { kByWatchOrStatus, kByStatus };

// The parsed file at `path` in the current code page, read and parsed again only when it changed;
// null when there is no file. Throws base::Error when the file cannot be read (file_status.h).
std::shared_ptr<const ParsedProfile> LoadProfile(const char* path, Confirm confirm);

// The same for a file below a trusted folder (file_below.h), confirmed by its status every time:
// a watch follows names as paths do, links and all. Kept apart from what is known of its path.
std::shared_ptr<const ParsedProfile> LoadProfile(const FileBelow& file);

// Records what a write of our own left at `path`, in version `written`.
void StoreProfile(const std::string& path, const FileVersion& written,
                  std::shared_ptr<const ParsedProfile> profile);
void StoreProfile(const FileBelow& file, const FileVersion& written,
                  std::shared_ptr<const ParsedProfile> profile);

// Drops what is known of `path`.
void ForgetProfile(std::string_view path);
void ForgetProfile(const FileBelow& file);

// How many times LoadProfile has checked a file's status, read it from disk, and parsed it (for
// tests).
unsigned long ProfileStatusChecks();
unsigned long ProfileFileReads();
unsigned long ProfileParses();

}  // namespace platform

#endif  // KAVRO_PLATFORM_FILES_PROFILE_CACHE_H_
