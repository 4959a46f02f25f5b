# The tests of the Windows build, run on this machine under Wine (included by testing.cmake):
# GoogleTest built from its sources with the build's own compiler, every test program run through
# tests/support/wine_run.sh (CMake's cross-compiling emulator, also for listing a program's tests),
# and one Wine prefix for the whole test run: the fixture "wine" starts its Wine server and
# removes the prefix at the end.

set(KAVRO_WINE_DIR "${CMAKE_BINARY_DIR}/wine")
set(CMAKE_CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tests/support/wine_run.sh;${KAVRO_WINE_DIR}")

# Debian's googletest package ships the sources; its libraries are Linux's.
set(KAVRO_GOOGLETEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest's sources, for the Windows build")
if(NOT EXISTS "${KAVRO_GOOGLETEST_SOURCE}/CMakeLists.txt")
  message(FATAL_ERROR "GoogleTest's sources not found in ${KAVRO_GOOGLETEST_SOURCE} "
                      "(scripts/install-deps installs googletest)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory("${KAVRO_GOOGLETEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
# GoogleTest's own code is not held to this project's warnings. Its targets come with the names
# find_package gives them (GTest::gtest, GTest::gtest_main).
foreach(library gtest gtest_main)
  target_compile_options(${library} PRIVATE -w)
endforeach()
include(GoogleTest)

add_test(NAME wine.start COMMAND "${PROJECT_SOURCE_DIR}/tests/support/wine_run.sh" "${KAVRO_WINE_DIR}" start)
add_test(NAME wine.stop COMMAND "${PROJECT_SOURCE_DIR}/tests/support/wine_run.sh" "${KAVRO_WINE_DIR}" stop)
set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine LABELS wine)
set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine LABELS wine)
