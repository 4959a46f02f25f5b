// --check: what a pass of the program would find wrong with its site, found without writing
// anything. It reads rotator.ini and the catalogue as a pass does, logs in to the central
// database, reads each streaming server's row of serv, and looks at every file a pass would
// replace (platform/files/replace_check.h): a streaming server's user file (made when missing),
// an FTP server's ServUDaemon.ini (which must be there). A plain function: call it from any
// thread, one check at a time per process (the record store's connections are shared).
#ifndef KAVRO_ROTATOR_SITE_CHECK_H_
#define KAVRO_ROTATOR_SITE_CHECK_H_

#include <string>
#include <vector>

#include "base/error.h"

namespace rotator {

// The problems found in the site at `site_folder` (an absolute path, also the working folder),
// each one failure whose description names the server, file or setting it concerns; empty when
// nothing was found. A catalogue that cannot be read is the last problem: nothing after it can
// be looked at.
std::vector<base::Error> CheckSite(const std::string& site_folder);

}  // namespace rotator

#endif  // KAVRO_ROTATOR_SITE_CHECK_H_
