# Installation into one folder per site: the site folder is the install prefix (/opt/kavro unless
# given), because the rotation programs find servers.asp and rotator.ini beside themselves. The
# site's own files (servers.asp, rotator.ini) are the site's business and are not installed.
#
#   <prefix>/kavrosync5 ... kavrosync360, kavrosync, kavrosvc   the rotation programs
#   <prefix>/pagehost, <prefix>/libkavrosp.so                   the page host and component
#   <prefix>/<KAVRO_SYSTEMD_UNIT_DIR>/Simple.service           the rotation service
#   <prefix>/<KAVRO_SYSTEMD_UNIT_DIR>/pagehost.service         the page host, both pointing at <prefix>
#
# Under a prefix other than /usr, hand the units to systemd with
#   systemctl link <prefix>/lib/systemd/system/Simple.service
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX "/opt/kavro" CACHE PATH "The site folder the programs are installed into"
      FORCE)
endif()
set(KAVRO_SYSTEMD_UNIT_DIR "lib/systemd/system" CACHE STRING
    "Folder of the systemd unit, relative to the install prefix or absolute")

# Two components, which `cmake --install --component` installs alone: "rotator" (the rotation
# programs and the unit) and "pages" (the page host and component).
set(kavro_rotation_programs
  kavrosync5 kavrosync10 kavrosync20 kavrosync30 kavrosync60 kavrosync120 kavrosync360
  kavrosync kavrosvc)
install(TARGETS ${kavro_rotation_programs} RUNTIME DESTINATION . COMPONENT rotator)
install(TARGETS pagehost RUNTIME DESTINATION . COMPONENT pages)
install(TARGETS kavrosp LIBRARY DESTINATION . COMPONENT pages)

# A unit names the installed program and the site folder, which are known only when installing
# (cmake --install --prefix may name another folder than the one configured).
function(kavro_install_unit unit component)
  install(CODE "
    get_filename_component(site \"\${CMAKE_INSTALL_PREFIX}\" ABSOLUTE)
    set(unit_dir \"${KAVRO_SYSTEMD_UNIT_DIR}\")
    if(NOT IS_ABSOLUTE \"\${unit_dir}\")
      set(unit_dir \"\${site}/\${unit_dir}\")
    endif()
    file(READ \"${CMAKE_CURRENT_LIST_DIR}/${unit}\" unit)
    string(REPLACE \"/opt/kavro\" \"\${site}\" unit \"\${unit}\")
    message(STATUS \"Installing: \$ENV{DESTDIR}\${unit_dir}/${unit}\")
    file(WRITE \"\$ENV{DESTDIR}\${unit_dir}/${unit}\" \"\${unit}\")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\$ENV{DESTDIR}\${unit_dir}/${unit}\")
  " COMPONENT ${component})
endfunction()
kavro_install_unit(Simple.service rotator)
kavro_install_unit(pagehost.service pages)
