# The rotation builds, in the order of the table in builds.cc. Each is a program of its own, made
# of the one main.cc with the build's name compiled in. This list is the only one: rotator/ makes
# the programs from it, packaging/ installs them, links their man pages and checks the package by
# it, and the tests take it through kavro_give_rotation_builds. builds_test.cc checks that the C++
# table names the same builds in the same order.
set(KAVRO_ROTATION_BUILDS
  kavrosync5 kavrosync10 kavrosync20 kavrosync30 kavrosync60 kavrosync120 kavrosync360
  kavrosync kavrosvc)

# kavro_give_rotation_builds(<target> [PROGRAMS])
#
# Gives the C++ target the builds' names as KAVRO_ROTATION_BUILDS, string literals separated by
# commas (`for (const char* name : {KAVRO_ROTATION_BUILDS})`). With PROGRAMS, for a test of the
# built programs, also the folder they are built in as KAVRO_ROTATION_PROGRAM_DIR, and every
# program is built before the target.
function(kavro_give_rotation_builds target)
  cmake_parse_arguments(GIVE "PROGRAMS" "" "" ${ARGN})
  list(JOIN KAVRO_ROTATION_BUILDS "\",\"" names)
  target_compile_definitions(${target} PRIVATE "KAVRO_ROTATION_BUILDS=\"${names}\"")
  if(GIVE_PROGRAMS)
    # One folder holds them all: they are made side by side in rotator/.
    list(GET KAVRO_ROTATION_BUILDS 0 first)
    target_compile_definitions(${target} PRIVATE
      "KAVRO_ROTATION_PROGRAM_DIR=\"$<TARGET_FILE_DIR:${first}>\"")
    add_dependencies(${target} ${KAVRO_ROTATION_BUILDS})
  endif()
endfunction()
