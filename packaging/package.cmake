# The Debian package kavro_<version>_amd64.deb: `cpack -G DEB` in a build configured with
# KAVRO_DEBIAN_PACKAGE=ON (scripts/package does both, with Debian's hardening flags and the
# commit's time as SOURCE_DATE_EPOCH, which CPack takes for every file's time, so that two builds
# of one commit give the same bytes). The programs are stripped; the libraries they link decide
# the dependencies (dpkg-shlibdeps); the ODBC drivers, which the driver manager loads by name, are
# named by hand.
if(NOT KAVRO_DEBIAN_PACKAGE)
  return()
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kavro)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "rotating FTP and streaming credentials, and the pages that hand them out")
# Lines of at most 80 characters, as dpkg shows them.
set(CPACK_PACKAGE_DESCRIPTION
    "The rotation programs (kavrosync5 ... kavrosync360, kavrosync, and kavrosvc,
the service Simple) give the site's FTP and streaming servers fresh credentials
on a schedule and publish them in the central table serv. The page host
pagehost, with the component libkavrosp.so, answers the site's pages with
addresses that carry the current credentials.
.
Nothing starts on install: see /usr/share/doc/kavro/operating.md.gz.")
set(CPACK_PACKAGE_CONTACT "kavro developers <kavro@example.com>")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The catalogue is read through the SQLite ODBC driver, which also registers the name SQLite3;
# systemd-sysusers makes the users. The maintainer scripts' deb-systemd-helper and
# deb-systemd-invoke come with init-system-helpers, an essential package.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsqliteodbc, systemd")
# The central database's driver (FreeTDS for SQL Server, or psqlODBC), the driver manager's
# tools (isql, odbcinst) and sqlite3 for editing the catalogue.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "tdsodbc | odbc-postgresql, unixodbc, sqlite3")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  "${CMAKE_CURRENT_LIST_DIR}/debian/postinst"
  "${CMAKE_CURRENT_LIST_DIR}/debian/prerm"
  "${CMAKE_CURRENT_LIST_DIR}/debian/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
