// The running program's place: the folder that holds its executable, entering a folder, and the
// process's id. The rotation programs find their catalogue and settings beside themselves and
// work in that folder. Safe from any thread, except that entering a folder changes it for all.
#ifndef KAVRO_PLATFORM_PROGRAM_FOLDER_H_
#define KAVRO_PLATFORM_PROGRAM_FOLDER_H_

#include <string>

namespace platform {

// The folder of the executable, without a trailing separator. Throws base::Error (errno) when
// the executable's path cannot be read.
std::string ProgramFolder();

// Makes `folder` the process's working folder; throws base::Error (errno) naming it.
void EnterFolder(const std::string& folder);

// The process's id, as the operator's tools show it.
long ProcessId();

}  // namespace platform

#endif  // KAVRO_PLATFORM_PROGRAM_FOLDER_H_
