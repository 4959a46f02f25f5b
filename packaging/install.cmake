# Installation: the programs, the units, the drop-in and the sysusers.d entry. The site's own files
# (servers.asp, rotator.ini, pagehost.ini) are the site's business and are not installed.
#
# Two layouts:
#
# - A site folder (the default, `cmake --install build --prefix /opt/kavro`): everything under the
#   prefix, the programs beside the site's files, as the programs look for them by default.
#     <prefix>/kavrosync5 ... kavrosync360, kavrosync, kavrosvc   the rotation programs
#     <prefix>/pagehost, <prefix>/libkavrosp.so                   the page host and component
#     <prefix>/lib/systemd/system/*.service                       the units, pointing at <prefix>
#     <prefix>/lib/systemd/system/Simple.service.d/site.conf      the site's drop-in, to copy
#     <prefix>/lib/sysusers.d/kavro.conf                          the users kavro and kavroweb
#   Hand a unit to systemd with `systemctl link <prefix>/lib/systemd/system/Simple.service`.
#
# - The Debian package's (KAVRO_DEBIAN_PACKAGE=ON, see package.cmake), after the Filesystem
#   Hierarchy: the programs in /usr/lib/kavro, the ones an operator runs linked from /usr/sbin, the
#   units, drop-in and sysusers.d entry where Debian keeps them, and the site's files in /etc/kavro,
#   which the units name with --site. documents.cmake adds the man pages, the guide, the schema
#   files and the sample configuration.
option(KAVRO_DEBIAN_PACKAGE "Lay the installation out as the Debian package does" OFF)
if(KAVRO_DEBIAN_PACKAGE)
  set(CMAKE_INSTALL_PREFIX "/usr" CACHE PATH "The package's prefix" FORCE)
  set(kavro_program_dir "lib/kavro")
  set(kavro_unit_dir_default "/lib/systemd/system")
  set(kavro_sysusers_dir "/usr/lib/sysusers.d")
  # Where the units' programs and site are, fixed here because the package decides both.
  set(kavro_unit_programs "/usr/lib/kavro")
  set(kavro_unit_site "/etc/kavro")
  set(CMAKE_STRIP "${CMAKE_CURRENT_LIST_DIR}/debian/strip" CACHE FILEPATH
      "Strips the package's programs" FORCE)
else()
  if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(CMAKE_INSTALL_PREFIX "/opt/kavro" CACHE PATH
        "The site folder the programs are installed into" FORCE)
  endif()
  set(kavro_program_dir ".")
  set(kavro_unit_dir_default "lib/systemd/system")
  set(kavro_sysusers_dir "lib/sysusers.d")
  # Known only when installing: cmake --install --prefix may name another folder.
  set(kavro_unit_programs "\${site}")
  set(kavro_unit_site "\${site}")
endif()
set(KAVRO_SYSTEMD_UNIT_DIR "${kavro_unit_dir_default}" CACHE STRING
    "Folder of the systemd units, relative to the install prefix or absolute")

# Components, which `cmake --install --component` installs alone: "rotator" (the rotation
# programs, their unit and drop-in) and "pages" (the page host, the component and their unit).
include(${PROJECT_SOURCE_DIR}/rotator/builds.cmake)
install(TARGETS ${KAVRO_ROTATION_BUILDS} RUNTIME DESTINATION "${kavro_program_dir}"
  COMPONENT rotator)
install(TARGETS pagehost RUNTIME DESTINATION "${kavro_program_dir}" COMPONENT pages)
install(TARGETS kavrosp LIBRARY DESTINATION "${kavro_program_dir}" COMPONENT pages)

# The units' @PROGRAMS@ and @SITE@ become the programs' folder and the site folder.
foreach(unit IN ITEMS Simple.service pagehost.service)
  set(unit_source "${CMAKE_CURRENT_LIST_DIR}/${unit}")
  if(unit STREQUAL "Simple.service")
    set(component rotator)
  else()
    set(component pages)
  endif()
  install(CODE "
    get_filename_component(site \"\${CMAKE_INSTALL_PREFIX}\" ABSOLUTE)
    set(unit_dir \"${KAVRO_SYSTEMD_UNIT_DIR}\")
    if(NOT IS_ABSOLUTE \"\${unit_dir}\")
      set(unit_dir \"\${site}/\${unit_dir}\")
    endif()
    file(READ \"${unit_source}\" text)
    string(REPLACE \"@PROGRAMS@\" \"${kavro_unit_programs}\" text \"\${text}\")
    string(REPLACE \"@SITE@\" \"${kavro_unit_site}\" text \"\${text}\")
    message(STATUS \"Installing: \$ENV{DESTDIR}\${unit_dir}/${unit}\")
    file(WRITE \"\$ENV{DESTDIR}\${unit_dir}/${unit}\" \"\${text}\")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\$ENV{DESTDIR}\${unit_dir}/${unit}\")
  " COMPONENT ${component})
endforeach()
install(FILES Simple.service.d/site.conf
  DESTINATION "${KAVRO_SYSTEMD_UNIT_DIR}/Simple.service.d" COMPONENT rotator)
install(FILES sysusers.d/kavro.conf DESTINATION "${kavro_sysusers_dir}" COMPONENT rotator)

if(KAVRO_DEBIAN_PACKAGE)
  # The programs an operator runs, on root's PATH: ../lib/kavro/<program> from /usr/sbin. The
  # component is loaded by the page host, never run.
  set(links "")
  foreach(program IN LISTS KAVRO_ROTATION_BUILDS ITEMS pagehost)
    set(link "${CMAKE_CURRENT_BINARY_DIR}/sbin/${program}")
    file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/sbin")
    file(CREATE_LINK "../lib/kavro/${program}" "${link}" SYMBOLIC)
    list(APPEND links "${link}")
  endforeach()
  install(FILES ${links} DESTINATION sbin)
  include(documents.cmake)
endif()
