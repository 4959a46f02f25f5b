// Planning writes to a profile file: the bytes after a list of writes, each changing only the
// lines it must, as the writes one by one (each reading the file again) would leave them.
// A plain function of its arguments: safe from any thread.
#ifndef KAVRO_PLATFORM_FILES_PROFILE_EDIT_H_
#define KAVRO_PLATFORM_FILES_PROFILE_EDIT_H_

#include <memory>
#include <vector>

#include "platform/files/profile.h"
#include "platform/files/profile_parse.h"

namespace platform {

// `base` after `writes`, applied one after the other: the new bytes, parsed. Sections, keys and
// values must hold no CR or LF (the caller refuses them).
std::shared_ptr<const ParsedProfile> ApplyProfileWrites(const ParsedProfile& base,
                                                        const std::vector<ProfileWrite>& writes);

}  // namespace platform

#endif  // KAVRO_PLATFORM_FILES_PROFILE_EDIT_H_
