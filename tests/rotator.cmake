# End-to-end tests of the rotation programs: built programs run in a site folder of their own
# against the central database of each backend.
kavro_test(rotator_e2e_test
  SOURCES rotator/site.cc rotator/rotation_test.cc rotator/builds_test.cc
    rotator/two_writers_test.cc
  LIBS kavro_stores
  LABEL e2e
  BACKENDS pg sqlite)
target_compile_definitions(rotator_e2e_test PRIVATE
  "KAVRO_PROGRAM_KAVROSYNC=\"$<TARGET_FILE:kavrosync>\""
  "KAVRO_PROGRAM_KAVROSYNC5=\"$<TARGET_FILE:kavrosync5>\""
  "KAVRO_PROGRAM_KAVROSVC=\"$<TARGET_FILE:kavrosvc>\""
  "KAVRO_VERSION=\"${PROJECT_VERSION}\"")
add_dependencies(rotator_e2e_test kavrosync kavrosync5 kavrosvc)
