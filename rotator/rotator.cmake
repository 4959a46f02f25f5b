# The rotation program: the window object kavro with its procedures, the table of builds, and one
# small main per deliverable.
add_library(kavro_rotator STATIC
  builds.cc
  kavro.cc
  due_check.cc
  server_values.cc
  pass_log.cc
  refresh_pass.cc
  publication.cc
  user_file.cc
  ftp_account.cc
  program.cc
)
target_include_directories(kavro_rotator PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kavro_rotator PUBLIC
  kavro_stores kavro_platform kavro_files kavro_settings kavro_window)

set(KAVRO_ROTATION_PROGRAMS
  kavrosync5 kavrosync10 kavrosync20 kavrosync30 kavrosync60 kavrosync120 kavrosync360
  kavrosync kavrosvc)
foreach(program IN LISTS KAVRO_ROTATION_PROGRAMS)
  add_executable(${program} ${program}_main.cc)
  target_link_libraries(${program} PRIVATE kavro_rotator)
endforeach()

kavro_test(kavro_rotator_test
  SOURCES builds_test.cc due_check_test.cc ftp_account_test.cc server_values_test.cc
    user_file_test.cc
  LIBS kavro_rotator
  LABEL unit)

# Passes of the window object in this process against a real catalogue and central database.
kavro_test(kavro_publication_test
  SOURCES publication_test.cc
  LIBS kavro_rotator
  BACKENDS sqlite pg)
