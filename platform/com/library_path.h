// Where a loaded shared library lies: an in-process server registers the path it was loaded from.
// A plain function: safe from any thread.
#ifndef KAVRO_PLATFORM_COM_LIBRARY_PATH_H_
#define KAVRO_PLATFORM_COM_LIBRARY_PATH_H_

#include <string>

namespace platform {

// The absolute path of the loaded library that holds `address` (a function of that library);
// false when the loader cannot tell.
bool LoadedLibraryPath(const void* address, std::string* path);

}  // namespace platform

#endif  // KAVRO_PLATFORM_COM_LIBRARY_PATH_H_
