// The folder that holds the running program's executable, without a trailing separator: the
// rotation programs find their catalogue and settings beside themselves.
#ifndef KAVRO_PLATFORM_PROGRAM_FOLDER_H_
#define KAVRO_PLATFORM_PROGRAM_FOLDER_H_

#include <string>

namespace platform {

// Throws base::Error (errno) when the executable's path cannot be read.
std::string ProgramFolder();

}  // namespace platform

#endif  // KAVRO_PLATFORM_PROGRAM_FOLDER_H_
