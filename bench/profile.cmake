# The profile functions: the slot search benchmark and the parser's fuzz target.
add_executable(profile_bench profile_bench.cc)
target_link_libraries(profile_bench PRIVATE kavro_files benchmark::benchmark)

kavro_fuzz_target(profile_fuzz
  UNDER_TEST
    platform/files/profile_parse.cc
    platform/files/profile_edit.cc
    platform/files/codepage.cc
    platform/files/codepage_posix.cc
  CHECKS profile_fuzz_test.cc
  LINK kavro_base
  SECONDS 20
  ARGS -max_len=1024)
