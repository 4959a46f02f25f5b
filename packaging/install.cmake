# Installation. The site folder is the install prefix (/opt/kavro unless given), because the
# rotation programs find servers.asp and rotator.ini beside themselves. The site's own files
# (servers.asp, rotator.ini, pagehost.ini) are the site's business and are not installed.
#
# Two layouts:
#
# - A site folder (the default, `cmake --install build --prefix /opt/kavro`): everything under the
#   prefix.
#     <prefix>/kavrosync5 ... kavrosync360, kavrosync, kavrosvc   the rotation programs
#     <prefix>/pagehost, <prefix>/libkavrosp.so                   the page host and component
#     <prefix>/lib/systemd/system/*.service                       the units, pointing at <prefix>
#     <prefix>/lib/systemd/system/Simple.service.d/site.conf      the site's drop-in, to copy
#     <prefix>/lib/sysusers.d/kavro.conf                          the user kavro
#   Hand a unit to systemd with `systemctl link <prefix>/lib/systemd/system/Simple.service`.
#
# - The Debian package's (KAVRO_DEBIAN_PACKAGE=ON, see package.cmake): the programs in /opt/kavro,
#   the units, drop-in and sysusers.d entry where Debian keeps them, the man pages, the operator's
#   guide and the sample configuration under /usr/share/doc/kavro.
option(KAVRO_DEBIAN_PACKAGE "Lay the installation out as the Debian package does" OFF)
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT OR KAVRO_DEBIAN_PACKAGE)
  set(CMAKE_INSTALL_PREFIX "/opt/kavro" CACHE PATH "The site folder the programs are installed into"
      FORCE)
endif()
if(KAVRO_DEBIAN_PACKAGE)
  set(kavro_unit_dir_default "/lib/systemd/system")
  set(kavro_sysusers_dir "/usr/lib/sysusers.d")
else()
  set(kavro_unit_dir_default "lib/systemd/system")
  set(kavro_sysusers_dir "lib/sysusers.d")
endif()
set(KAVRO_SYSTEMD_UNIT_DIR "${kavro_unit_dir_default}" CACHE STRING
    "Folder of the systemd units, relative to the install prefix or absolute")

# Components, which `cmake --install --component` installs alone: "rotator" (the rotation
# programs, their unit and drop-in) and "pages" (the page host, the component and their unit).
include(${PROJECT_SOURCE_DIR}/rotator/builds.cmake)
install(TARGETS ${KAVRO_ROTATION_BUILDS} RUNTIME DESTINATION . COMPONENT rotator)
install(TARGETS pagehost RUNTIME DESTINATION . COMPONENT pages)
install(TARGETS kavrosp LIBRARY DESTINATION . COMPONENT pages)

# The units name the installed programs and the site folder, which are known only when installing
# (cmake --install --prefix may name another folder than the one configured).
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
    string(REPLACE \"/opt/kavro\" \"\${site}\" text \"\${text}\")
    message(STATUS \"Installing: \$ENV{DESTDIR}\${unit_dir}/${unit}\")
    file(WRITE \"\$ENV{DESTDIR}\${unit_dir}/${unit}\" \"\${text}\")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\$ENV{DESTDIR}\${unit_dir}/${unit}\")
  " COMPONENT ${component})
endforeach()
install(FILES Simple.service.d/site.conf
  DESTINATION "${KAVRO_SYSTEMD_UNIT_DIR}/Simple.service.d" COMPONENT rotator)
install(FILES sysusers.d/kavro.conf DESTINATION "${kavro_sysusers_dir}" COMPONENT rotator)

if(KAVRO_DEBIAN_PACKAGE)
  include(documents.cmake)
endif()
