// Where a rotation program finds its site: the catalogue servers.asp and the settings rotator.ini,
// in the folder that is also its working folder. By default that is the program's own folder;
// `--site DIR` names another, as the installed units do (/etc/kavro). A plain function: call it
// from any thread.
#ifndef KAVRO_ROTATOR_SITE_FOLDER_H_
#define KAVRO_ROTATOR_SITE_FOLDER_H_

#include <string>

namespace rotator {

// `site_option` (the DIR of --site) as an absolute path without a trailing separator, so that
// the files' paths and the lines naming them read the same whatever folder the program was
// started from; the program's own folder when `site_option` is empty. Throws base::Error when
// neither can be found.
std::string SiteFolder(const std::string& site_option);

}  // namespace rotator

#endif  // KAVRO_ROTATOR_SITE_FOLDER_H_
