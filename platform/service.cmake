# The program's side of the service manager: systemd's sd_notify, or with KAVRO_WITH_SYSTEMD=OFF a
# stand-in that tells nobody; and the event loops' own notices on top of either.
if(KAVRO_WITH_SYSTEMD)
  pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
  add_library(kavro_service STATIC service_systemd.cc service_notices.cc)
  target_link_libraries(kavro_service PRIVATE PkgConfig::SYSTEMD)
else()
  add_library(kavro_service STATIC service_none.cc service_notices.cc)
endif()
target_include_directories(kavro_service PUBLIC ${PROJECT_SOURCE_DIR})
