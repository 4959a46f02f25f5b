# Configured without tests: kavro_test() registers nothing and GoogleTest is not looked for.
if(NOT BUILD_TESTING)
  function(kavro_test)
  endfunction()
  return()
endif()
find_package(GTest REQUIRED)
include(GoogleTest)

# Test registration. Every test runs in the site's time zone so that a mix-up of local time and UTC
# shows. Tests that talk to PostgreSQL share one private server, started and stopped by the test
# run itself (fixture "pg"); its folder is fixed at configure time.
set(KAVRO_PG_DIR "${CMAKE_BINARY_DIR}/pgtest")

add_test(NAME pg.start COMMAND "${CMAKE_SOURCE_DIR}/scripts/pg" start "${KAVRO_PG_DIR}")
set_tests_properties(pg.start PROPERTIES FIXTURES_SETUP pg LABELS pg ENVIRONMENT TZ=Asia/Shanghai)
add_test(NAME pg.stop COMMAND "${CMAKE_SOURCE_DIR}/scripts/pg" stop "${KAVRO_PG_DIR}")
set_tests_properties(pg.stop PROPERTIES FIXTURES_CLEANUP pg LABELS pg)

# kavro_test(<name> SOURCES ... [LIBS ...] [LABEL <label>] [BACKENDS pg sqlite] [MAIN])
#
# Builds one GoogleTest executable and registers each of its tests with CTest. With BACKENDS the
# tests are registered once per backend, as "<backend>.<Suite>.<Test>", labelled with the
# backend's name (or LABEL when given, e.g. e2e), and run with "--backend=<backend>"; the pg ones
# need the private server.
# MAIN links tests/support's main (ODBC configuration, time zone) instead of gtest_main.
function(kavro_test name)
  cmake_parse_arguments(T "MAIN" "LABEL" "SOURCES;LIBS;BACKENDS" ${ARGN})
  set(T_LABEL_GIVEN FALSE)
  if(T_LABEL)
    set(T_LABEL_GIVEN TRUE)
  else()
    set(T_LABEL unit)
  endif()
  add_executable(${name} ${T_SOURCES})
  if(T_MAIN OR T_BACKENDS)
    target_link_libraries(${name} PRIVATE ${T_LIBS} kavro_test_main)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} kavro_test_support GTest::gtest_main)
  endif()
  if(NOT T_BACKENDS)
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS ${T_LABEL} ENVIRONMENT TZ=Asia/Shanghai TIMEOUT 300)
    return()
  endif()
  foreach(backend IN LISTS T_BACKENDS)
    if(backend STREQUAL "pg")
      # One database "zumeo" serves every pg test (the programs name it): they take turns.
      set(fixture FIXTURES_REQUIRED pg RESOURCE_LOCK pg_zumeo)
    else()
      set(fixture "")
    endif()
    # One label per test: properties handed to gtest_discover_tests cannot hold lists.
    if(T_LABEL_GIVEN)
      set(labels ${T_LABEL})
    else()
      set(labels ${backend})
    endif()
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      TEST_PREFIX "${backend}."
      EXTRA_ARGS "--backend=${backend}"
      PROPERTIES LABELS ${labels} ENVIRONMENT TZ=Asia/Shanghai TIMEOUT 300 ${fixture})
  endforeach()
endfunction()
