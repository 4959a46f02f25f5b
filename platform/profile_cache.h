// Parsed profile files kept between calls, so that reading key after key of an unchanged file
// costs one status check each rather than a read and a parse. A file counts as unchanged while
// its device, inode, size and modification time (nanoseconds) stay the same. Safe to use from
// several threads.
#ifndef KAVRO_PLATFORM_PROFILE_CACHE_H_
#define KAVRO_PLATFORM_PROFILE_CACHE_H_

#include <sys/stat.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/profile_parse.h"

namespace platform {

// The parsed file at `path` in the current code page, read and parsed again only when it changed.
// Null when it cannot be read, with `*error` set (ENOENT when it is absent).
std::shared_ptr<const ParsedProfile> LoadProfile(const char* path, int* error);

// Records what a write of our own left at `path`, whose status is `written`.
void StoreProfile(const std::string& path, const struct stat& written,
                  std::shared_ptr<const ParsedProfile> profile);

// Drops what is known of `path`.
void ForgetProfile(std::string_view path);

// How many times a file has been read from disk, and parsed, by LoadProfile (for tests).
unsigned long ProfileFileReads();
unsigned long ProfileParses();

}  // namespace platform

#endif  // KAVRO_PLATFORM_PROFILE_CACHE_H_
