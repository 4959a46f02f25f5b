# Fuzz targets. Each is one file, <name>.cc beside this one, defining LLVMFuzzerTestOneInput
# (fuzz_target.h) and checking what must hold of the code it drives. It is built twice:
#
#   <name>_test  in the ordinary build: a test (label unit) that runs the target over inputs of
#                its own making (CHECKS), so that every test run checks the target's rules;
#   <name>       with clang's libFuzzer and the address and undefined-behaviour sanitizers; CTest
#                runs it for SECONDS (test <name>.run, label fuzz), longer runs are by hand.
#
# Both compile the code under test (UNDER_TEST) with the target, so that in the libFuzzer build
# the fuzzer sees its branches, and link what that code calls from the project's libraries as
# built (LINK, in link order; none of them may hold an UNDER_TEST source). A dictionary
# <name>.dict beside the target, when there is one, is handed to libFuzzer and to the test
# (KAVRO_FUZZ_DICTIONARY). With another compiler than clang the libFuzzer build runs clang itself;
# a sanitizer build (KAVRO_SANITIZE) then leaves it out, since its libraries would need that
# compiler's sanitizer runtime.
#
# kavro_fuzz_target(<name> UNDER_TEST <sources...> CHECKS <test sources...> [LINK <libraries...>]
#                   [SECONDS <n>] [ARGS <libFuzzer options...>])

set(KAVRO_FUZZ_FLAGS -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  find_program(KAVRO_CLANGXX NAMES clang++ clang++-14)
endif()

# Compiles each of `sources` with clang for the libFuzzer build of `name`, into `objects`.
function(kavro_fuzz_objects name objects)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/libfuzzer/${name}.objects")
  set(compiled "")
  foreach(source IN LISTS ARGN)
    file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${source}")
    string(MAKE_C_IDENTIFIER "${relative}" stem)
    set(object "${dir}/${stem}.o")
    add_custom_command(
      OUTPUT "${object}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${dir}"
      COMMAND "${KAVRO_CLANGXX}" -std=c++20 -g -O1 ${KAVRO_FUZZ_FLAGS} -I "${PROJECT_SOURCE_DIR}"
              -MD -MF "${object}.d" -c "${source}" -o "${object}"
      DEPENDS "${source}"
      DEPFILE "${object}.d"
      COMMENT "Compiling ${relative} for the libFuzzer build of ${name}"
      VERBATIM)
    list(APPEND compiled "${object}")
  endforeach()
  set(${objects} "${compiled}" PARENT_SCOPE)
endfunction()

function(kavro_fuzz_target name)
  cmake_parse_arguments(F "" "SECONDS" "UNDER_TEST;CHECKS;LINK;ARGS" ${ARGN})
  if(NOT F_SECONDS)
    set(F_SECONDS 10)
  endif()
  set(target "${CMAKE_CURRENT_SOURCE_DIR}/${name}.cc")
  set(dictionary "${CMAKE_CURRENT_SOURCE_DIR}/${name}.dict")
  set(sources "${target}")
  foreach(source IN LISTS F_UNDER_TEST)
    list(APPEND sources "${PROJECT_SOURCE_DIR}/${source}")
  endforeach()

  kavro_test(${name}_test
    SOURCES ${sources} ${F_CHECKS} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_inputs.cc
    LIBS ${F_LINK}
    LABEL unit)
  if(EXISTS "${dictionary}")
    target_compile_definitions(${name}_test PRIVATE KAVRO_FUZZ_DICTIONARY="${dictionary}")
    list(APPEND F_ARGS "-dict=${dictionary}")
  endif()

  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(${name} ${sources})
    target_compile_options(${name} PRIVATE ${KAVRO_FUZZ_FLAGS})
    target_link_options(${name} PRIVATE ${KAVRO_FUZZ_FLAGS})
    target_link_libraries(${name} PRIVATE ${F_LINK})
    set(program $<TARGET_FILE:${name}>)
  elseif(KAVRO_CLANGXX AND NOT KAVRO_SANITIZE)
    kavro_fuzz_objects(${name} objects ${sources})
    set(program "${CMAKE_CURRENT_BINARY_DIR}/libfuzzer/${name}")
    set(archives "")
    foreach(library IN LISTS F_LINK)
      list(APPEND archives "$<TARGET_FILE:${library}>")
    endforeach()
    add_custom_command(
      OUTPUT "${program}"
      COMMAND "${KAVRO_CLANGXX}" ${KAVRO_FUZZ_FLAGS} ${objects} ${archives} -pthread
              -o "${program}"
      DEPENDS ${objects} ${F_LINK}
      COMMENT "Linking the libFuzzer build of ${name} with clang"
      VERBATIM)
    add_custom_target(${name} ALL DEPENDS "${program}")
  else()
    return()
  endif()

  # A libFuzzer run in a folder of its own: a finding leaves its input there (crash-*, leak-*).
  set(run_dir "${CMAKE_CURRENT_BINARY_DIR}/libfuzzer/${name}.run")
  file(MAKE_DIRECTORY "${run_dir}")
  add_test(NAME ${name}.run
    COMMAND ${program} -max_total_time=${F_SECONDS} ${F_ARGS}
    WORKING_DIRECTORY "${run_dir}")
  math(EXPR timeout "${F_SECONDS} * 3 + 60")
  set_tests_properties(${name}.run PROPERTIES LABELS fuzz TIMEOUT ${timeout})
endfunction()
