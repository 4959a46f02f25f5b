// Where a site's catalogue servers.asp lies and how it is opened. The SQLite driver tells of a
// file it may not read as a failure to connect, so the file is looked at first: what keeps it
// from being read is told in the system's own words. Plain
// functions: call them from any thread.
#ifndef KAVRO_ROTATOR_CATALOGUE_H_
#define KAVRO_ROTATOR_CATALOGUE_H_

#include <string>

namespace rotator {

// servers.asp in the site folder.
std::string CataloguePath(const std::string& site_folder);

// The connection string that opens the catalogue at `path`.
std::string CatalogueConnectionString(const std::string& path);

// Throws base::Error numbered with the errno ("cannot open it: Permission denied") when the file
// at `path` is there but cannot be read; the caller names the file. A missing file passes: the
// record store refuses to open it (base::kFileNotFound) rather than make it.
void CheckCatalogueReadable(const std::string& path);

}  // namespace rotator

#endif  // KAVRO_ROTATOR_CATALOGUE_H_
