# End-to-end tests of the Windows build's rotation programs under Wine: built programs run in a
# site folder of their own (a Z: path) against the central database of each backend.
kavro_test(rotator_wine_e2e_test
  SOURCES rotator/site.cc rotator/rotation_win32_test.cc
  LIBS kavro_stores kavro_loop
  LABEL e2e
  BACKENDS pg sqlite)
include(${PROJECT_SOURCE_DIR}/rotator/builds.cmake)
kavro_give_rotation_builds(rotator_wine_e2e_test PROGRAMS)

# The window and the service, each test in a Wine prefix of its own on Xvfb, against PostgreSQL:
# the service manager starts the service in a working folder of its own, where a relative SQLite
# database name would not lead.
kavro_test(rotator_wine_desktop_test
  SOURCES rotator/site.cc rotator/desktop_win32_test.cc
  LIBS kavro_stores kavro_window
  LABEL e2e
  BACKENDS pg)
kavro_give_rotation_builds(rotator_wine_desktop_test PROGRAMS)
set(file "${CMAKE_CURRENT_BINARY_DIR}/rotator_wine_desktop_test_desktop.cmake")
file(WRITE "${file}"
  "if(rotator_wine_desktop_test_pg_TESTS)\n"
  "  set_tests_properties(\${rotator_wine_desktop_test_pg_TESTS} PROPERTIES\n"
  "                       ENVIRONMENT \"TZ=Asia/Shanghai;KAVRO_WINE_DESKTOP=1\")\n"
  "endif()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
