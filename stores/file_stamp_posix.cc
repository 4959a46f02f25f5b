/*
 * Each call makes one stat, which follows symbolic links, so the target is what gets compared;
 * FileStamp extends the same device-and-inode prefix.
 */
#include <sys/stat.h>

#include "stores/file_stamp.h"

namespace stores {

namespace {

std::string Identity(const struct stat& info) {
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

}  // namespace

std::optional<std::string> FileIdentity(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return Identity(info);
}

std::optional<std::string> FileStamp(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // The change time catches a write whose modification time was set back afterwards; a mere
  // permission change alters the stamp too.
  return Identity(info) + ":" + std::to_string(info.st_size) + ":" +
         std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + ":" +
         std::to_string(info.st_ctim.tv_sec) + "." + std::to_string(info.st_ctim.tv_nsec);
}

}  // namespace stores
