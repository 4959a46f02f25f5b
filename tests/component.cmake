# End-to-end tests of the page component: the built pagehost loads the built libkavrosp.so through
# a registry file of the test's own and answers real HTTP requests against the test's database.
kavro_test(component_e2e_test
  SOURCES
    component/page_host_fixture.cc
    component/check_test.cc
    component/codepage_test.cc
    component/commit_fate_test.cc
    component/concurrency_test.cc
    component/exposure_test.cc
    component/framing_test.cc
    component/hand_out_test.cc
    component/refusals_test.cc
    component/reload_test.cc
    component/registration_test.cc
    component/same_replies_test.cc
    component/status_test.cc
  LIBS kavro_stores kavro_platform
  LABEL e2e
  BACKENDS pg sqlite)
target_compile_definitions(component_e2e_test PRIVATE
  KAVRO_PAGEHOST_PATH="$<TARGET_FILE:pagehost>"
  KAVRO_COMPONENT_PATH="$<TARGET_FILE:kavrosp>"
  KAVRO_VERSION="${PROJECT_VERSION}")
add_dependencies(component_e2e_test pagehost kavrosp)

# The host's stop, against a PostgreSQL of the test's own that the test freezes.
kavro_test(pagehost_stop_test
  SOURCES component/stop_test.cc
  LIBS kavro_stores
  LABEL e2e pg
  MAIN)
target_compile_definitions(pagehost_stop_test PRIVATE
  KAVRO_PAGEHOST_PATH="$<TARGET_FILE:pagehost>"
  KAVRO_COMPONENT_PATH="$<TARGET_FILE:kavrosp>")
add_dependencies(pagehost_stop_test pagehost kavrosp)
