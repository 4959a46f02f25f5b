// The loaded library's path from the dynamic loader (dladdr).
#include <dlfcn.h>

#include <filesystem>

#include "platform/com/library_path.h"

namespace platform {

bool LoadedLibraryPath(const void* address, std::string* path) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return false;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(info.dli_fname, error);
  if (error) return false;
  *path = absolute.lexically_normal().string();
  return true;
}

}  // namespace platform
