# Checks of what installing leaves: the units (verified and rated by systemd-analyze), the man
# pages, every setting and option documented, a configuration without tests, and the Debian package on this machine (root only: it
# installs into the system): built, linted, installed and purged; upgraded from the 7.0 layout;
# and a site set up by following the operator's guide. Skipped (77) where their tools are missing.
# The package's tests install into the one system, so no two of them run at once.
set(dir "${CMAKE_CURRENT_LIST_DIR}/tests")
add_test(NAME packaging.units COMMAND "${dir}/check_units.sh" "${PROJECT_BINARY_DIR}")
add_test(NAME packaging.man_pages
  COMMAND "${dir}/check_man_pages.sh" "${CMAKE_CURRENT_LIST_DIR}/man" ${KAVRO_ROTATION_BUILDS})
add_test(NAME packaging.install_only COMMAND "${dir}/check_install_only.sh" "${PROJECT_SOURCE_DIR}")
add_test(NAME packaging.settings_documented
  COMMAND "${dir}/check_settings_documented.sh" "${PROJECT_SOURCE_DIR}" "$<TARGET_FILE:pagehost>"
    "$<TARGET_FILE:kavrosync>")
set_tests_properties(packaging.units packaging.man_pages packaging.install_only
  packaging.settings_documented PROPERTIES LABELS packaging SKIP_RETURN_CODE 77)
add_test(NAME package.deb
  COMMAND "${dir}/package_test.sh" "${PROJECT_SOURCE_DIR}" "${PROJECT_VERSION}"
    ${KAVRO_ROTATION_BUILDS})
add_test(NAME package.upgrade
  COMMAND "${dir}/upgrade_test.sh" "${PROJECT_SOURCE_DIR}" "${PROJECT_VERSION}")
add_test(NAME package.guide
  COMMAND "${dir}/guide_test.sh" "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/docs/operating.md")
set_tests_properties(package.deb package.upgrade package.guide PROPERTIES
  LABELS package SKIP_RETURN_CODE 77 TIMEOUT 1200 RESOURCE_LOCK kavro_system_package)
