#include "rotator/catalogue.h"

#include <cerrno>
#include <cstdio>

#include "base/error.h"
#include "platform/files/file_path.h"

namespace rotator {

std::string CataloguePath(const std::string& site_folder) {
  return site_folder + platform::kPathSeparator + "servers.asp";
}

std::string CatalogueConnectionString(const std::string& path) {
  return "Data Source=" + path + ";Provider=Microsoft.Jet.OLEDB.4.0;";
}

void CheckCatalogueReadable(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    // A missing file the record store tells of itself, as it does for every file database.
    if (errno == ENOENT) return;
    throw base::SystemError("cannot open it", errno);
  }
  std::fclose(file);
}

}  // namespace rotator
