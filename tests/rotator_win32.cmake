# End-to-end tests of the Windows build's rotation programs under Wine: built programs run in a
# site folder of their own (a Z: path) against the central database of each backend.
kavro_test(rotator_wine_e2e_test
  SOURCES rotator/site.cc rotator/windows_test.cc
  LIBS kavro_stores kavro_loop
  LABEL e2e
  BACKENDS pg sqlite)
include(${PROJECT_SOURCE_DIR}/rotator/builds.cmake)
kavro_give_rotation_builds(rotator_wine_e2e_test PROGRAMS)
