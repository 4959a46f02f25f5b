# Test registration: kavro_test() and the private PostgreSQL that the database tests share.
#
# Labels say what a test needs, so that `ctest -L <label>` selects exactly that:
#   unit     no database and no display
#   sqlite   the SQLite backend (a file, in the test's own folder)
#   pg       PostgreSQL: the shared private server, or one the test starts itself
#   e2e, gui, browser, fuzz, packaging, package   what their names say (README)
#   wine     every test of the Windows build, which runs under Wine (cmake/wine.cmake)
# A test registered per backend carries the backend's label and the labels it was given.

# Configured without tests: kavro_test() registers nothing and GoogleTest is not looked for.
if(NOT BUILD_TESTING)
  function(kavro_test)
  endfunction()
  return()
endif()
if(WIN32 AND CMAKE_CROSSCOMPILING)
  include(cmake/wine.cmake)
  set(KAVRO_PLATFORM_LABELS wine)
  set(KAVRO_PLATFORM_FIXTURES wine)
  # Listing a program's tests may have to make the run's Wine prefix first.
  set(KAVRO_DISCOVERY_TIMEOUT 300)
else()
  find_package(GTest REQUIRED)
  include(GoogleTest)
  set(KAVRO_PLATFORM_LABELS "")
  set(KAVRO_PLATFORM_FIXTURES "")
  set(KAVRO_DISCOVERY_TIMEOUT 5)
endif()

set(KAVRO_BACKENDS pg sqlite)

# Every test runs in the site's time zone so that a mix-up of local time and UTC shows. Tests that
# talk to PostgreSQL share one private server, started and stopped by the test run itself
# (fixture "pg"); its folder is fixed at configure time.
set(KAVRO_PG_DIR "${CMAKE_BINARY_DIR}/pgtest")

add_test(NAME pg.start COMMAND "${CMAKE_SOURCE_DIR}/scripts/pg" start "${KAVRO_PG_DIR}")
set_tests_properties(pg.start PROPERTIES FIXTURES_SETUP pg LABELS pg ENVIRONMENT TZ=Asia/Shanghai)
add_test(NAME pg.stop COMMAND "${CMAKE_SOURCE_DIR}/scripts/pg" stop "${KAVRO_PG_DIR}")
set_tests_properties(pg.stop PROPERTIES FIXTURES_CLEANUP pg LABELS pg)

# Gives `labels` and the fixtures `fixtures` needs to the tests that gtest_discover_tests() lists
# in the variable `list` when CTest reads the tests, with the platform's own (the Windows build's
# tests are labelled wine and need the fixture that starts Wine). Discovery hands its PROPERTIES
# on as one flat list, so a property that is itself a list (two labels) cannot pass through it;
# this runs after the discovered tests are added.
function(kavro_label_discovered_tests list labels fixtures)
  list(APPEND labels ${KAVRO_PLATFORM_LABELS})
  list(APPEND fixtures ${KAVRO_PLATFORM_FIXTURES})
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${list}_labels.cmake")
  file(WRITE "${file}"
    "if(${list})\n"
    "  set_tests_properties(\${${list}} PROPERTIES LABELS \"${labels}\"\n"
    "                       FIXTURES_REQUIRED \"${fixtures}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()

# kavro_test(<name> SOURCES ... [LIBS ...] [LABEL <label>...] [BACKENDS pg sqlite] [MAIN])
#
# Builds one GoogleTest executable and registers each of its tests with CTest, labelled LABEL
# (unit when neither LABEL nor BACKENDS is given). With BACKENDS the tests are registered once per
# backend, as "<backend>.<Suite>.<Test>", labelled with the backend's name and LABEL, and run with
# "--backend=<backend>"; the pg ones need the private server. A test on a database is no unit
# test, and the backend's label comes with BACKENDS: neither may be named in LABEL beside it.
# MAIN links tests/support's main (ODBC configuration, time zone) instead of gtest_main.
function(kavro_test name)
  cmake_parse_arguments(T "MAIN" "" "SOURCES;LIBS;LABEL;BACKENDS" ${ARGN})
  if(T_BACKENDS)
    foreach(label IN LISTS T_LABEL)
      if(label STREQUAL "unit" OR label IN_LIST KAVRO_BACKENDS)
        message(FATAL_ERROR "kavro_test(${name}): LABEL ${label} beside BACKENDS; a test per "
                            "backend is labelled with its backend and is no unit test")
      endif()
    endforeach()
  elseif(NOT T_LABEL)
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
      DISCOVERY_TIMEOUT ${KAVRO_DISCOVERY_TIMEOUT}
      TEST_LIST ${name}_TESTS
      PROPERTIES ENVIRONMENT TZ=Asia/Shanghai TIMEOUT 300)
    kavro_label_discovered_tests(${name}_TESTS "${T_LABEL}" "")
    return()
  endif()
  foreach(backend IN LISTS T_BACKENDS)
    if(NOT backend IN_LIST KAVRO_BACKENDS)
      message(FATAL_ERROR "kavro_test(${name}): unknown backend ${backend}")
    endif()
    if(backend STREQUAL "pg")
      # One database "zumeo" serves every pg test (the programs name it): they take turns.
      set(fixtures pg)
      set(lock RESOURCE_LOCK pg_zumeo)
    else()
      set(fixtures "")
      set(lock "")
    endif()
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT ${KAVRO_DISCOVERY_TIMEOUT}
      TEST_PREFIX "${backend}."
      TEST_LIST ${name}_${backend}_TESTS
      EXTRA_ARGS "--backend=${backend}"
      PROPERTIES ENVIRONMENT TZ=Asia/Shanghai TIMEOUT 300 ${lock})
    set(labels ${backend} ${T_LABEL})
    kavro_label_discovered_tests(${name}_${backend}_TESTS "${labels}" "${fixtures}")
  endforeach()
endfunction()
