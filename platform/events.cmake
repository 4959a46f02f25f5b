# The rotation program's platform pieces: local clock, program folder, credential numbers and the
# headless event loop (signalfd + timerfd + poll).
add_library(kavro_events STATIC
  clock_posix.cc
  program_folder_linux.cc
  credential_number.cc
  system_random_linux.cc
  loop_posix.cc
)
target_include_directories(kavro_events PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kavro_events PUBLIC kavro_base)

kavro_test(kavro_events_test
  SOURCES clock_test.cc program_folder_test.cc credential_number_test.cc loop_posix_test.cc
  LIBS kavro_events
  LABEL unit)

# Lines on standard error with the journal's priority prefix.
add_library(kavro_log STATIC log_posix.cc)
target_include_directories(kavro_log PUBLIC ${PROJECT_SOURCE_DIR})

kavro_test(kavro_log_test SOURCES log_test.cc LIBS kavro_log LABEL unit)
