# End-to-end tests of the rotation programs: built programs run in a site folder of their own
# against the central database of each backend.
kavro_test(rotator_e2e_test
  SOURCES rotator/site.cc rotator/rotation_test.cc rotator/builds_test.cc
    rotator/two_writers_test.cc rotator/site_option_test.cc
    rotator/check_test.cc rotator/reload_test.cc
    rotator/connection_name_test.cc
  LIBS kavro_stores
  LABEL e2e
  BACKENDS pg sqlite)
target_compile_definitions(rotator_e2e_test PRIVATE "KAVRO_VERSION=\"${PROJECT_VERSION}\"")
include(${PROJECT_SOURCE_DIR}/rotator/builds.cmake)
kavro_give_rotation_builds(rotator_e2e_test PROGRAMS)
