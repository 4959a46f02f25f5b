# The profile-string functions, the ANSI code page and durable file replacement.
add_library(kavro_profile STATIC
  codepage_posix.cc
  profile_parse.cc
  profile_edit.cc
  file_watch_linux.cc
  file_status_posix.cc
  folder_lock_posix.cc
  profile_cache.cc
  profile.cc
  atomic_file_posix.cc
)
target_include_directories(kavro_profile PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kavro_profile PUBLIC kavro_base Threads::Threads)

kavro_test(kavro_profile_test
  SOURCES codepage_test.cc file_watch_test.cc profile_test.cc atomic_file_test.cc
    folder_lock_test.cc
  LIBS kavro_profile
  LABEL unit)
