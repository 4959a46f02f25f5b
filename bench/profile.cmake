# The profile functions: the slot search benchmark and the parser's fuzz target.
add_executable(profile_bench profile_bench.cc)
target_link_libraries(profile_bench PRIVATE kavro_files benchmark::benchmark)

# The fuzz target's checks over generated inputs, in every build.
kavro_test(profile_fuzz_test
  SOURCES profile_fuzz.cc profile_fuzz_test.cc
  LIBS kavro_files
  LABEL unit)

# The libFuzzer build, with clang: the target and the code under test instrumented together.
set(profile_fuzz_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/profile_fuzz.cc
  ${PROJECT_SOURCE_DIR}/platform/files/profile_parse.cc
  ${PROJECT_SOURCE_DIR}/platform/files/profile_edit.cc
  ${PROJECT_SOURCE_DIR}/platform/files/codepage_posix.cc
  ${PROJECT_SOURCE_DIR}/base/text.cc)
set(profile_fuzz_flags -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
  -fno-sanitize-recover=undefined)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(profile_fuzz ${profile_fuzz_sources})
  target_include_directories(profile_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(profile_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(profile_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  set(profile_fuzz_program $<TARGET_FILE:profile_fuzz>)
else()
  find_program(KAVRO_CLANGXX NAMES clang++ clang++-14)
  if(KAVRO_CLANGXX)
    set(profile_fuzz_program ${CMAKE_CURRENT_BINARY_DIR}/libfuzzer/profile_fuzz)
    add_custom_command(
      OUTPUT ${profile_fuzz_program}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/libfuzzer
      COMMAND ${KAVRO_CLANGXX} ${profile_fuzz_flags} -I${PROJECT_SOURCE_DIR}
              ${profile_fuzz_sources} -o ${profile_fuzz_program}
      DEPENDS ${profile_fuzz_sources}
              ${PROJECT_SOURCE_DIR}/platform/files/profile_parse.h
              ${PROJECT_SOURCE_DIR}/platform/files/profile_edit.h
              ${PROJECT_SOURCE_DIR}/platform/files/codepage_info.h
              ${PROJECT_SOURCE_DIR}/platform/files/codepage.h
              ${PROJECT_SOURCE_DIR}/platform/files/profile.h
      COMMENT "Building the profile parser's fuzz target with clang"
      VERBATIM)
    add_custom_target(profile_fuzz ALL DEPENDS ${profile_fuzz_program})
  endif()
endif()
if(profile_fuzz_program)
  # A short run (label fuzz); longer runs by hand.
  add_test(NAME profile_fuzz.run COMMAND ${profile_fuzz_program} -max_total_time=20 -max_len=1024)
  set_tests_properties(profile_fuzz.run PROPERTIES LABELS fuzz TIMEOUT 120)
endif()
