# The rotation program's platform pieces: local clock, program folder and credential numbers; and
# the headless event loop (signalfd + timerfd + poll), which also tells the service manager.
add_library(kavro_events STATIC
  clock_posix.cc
  program_folder_linux.cc
  credential_number.cc
  system_random_linux.cc
)
target_include_directories(kavro_events PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kavro_events PUBLIC kavro_base)

add_library(kavro_loop STATIC
  program_signals_linux.cc
  loop_posix.cc
)
target_include_directories(kavro_loop PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kavro_loop PUBLIC kavro_events kavro_service kavro_log)

kavro_test(kavro_events_test
  SOURCES clock_test.cc program_folder_test.cc credential_number_test.cc loop_posix_test.cc
  LIBS kavro_loop
  LABEL unit)

# The loop's notices, seen on a socket of the test's own that stands for systemd's.
if(KAVRO_WITH_SYSTEMD)
  kavro_test(kavro_loop_service_test
    SOURCES loop_service_test.cc
    LIBS kavro_loop
    LABEL unit)
endif()

# Lines on standard error with the journal's priority prefix.
add_library(kavro_log STATIC log_posix.cc)
target_include_directories(kavro_log PUBLIC ${PROJECT_SOURCE_DIR})

kavro_test(kavro_log_test SOURCES log_test.cc LIBS kavro_log LABEL unit)
