# End-to-end tests of the programs when the central database restarts or freezes: each test
# starts a PostgreSQL of its own, which it restarts and stops (SIGSTOP) as it needs.
kavro_test(database_faults_test
  SOURCES faults/database_faults_test.cc
  LIBS kavro_stores
  LABEL e2e pg
  MAIN)
target_compile_definitions(database_faults_test PRIVATE
  "KAVRO_PROGRAM_KAVROSYNC=\"$<TARGET_FILE:kavrosync>\""
  "KAVRO_PROGRAM_KAVROSVC=\"$<TARGET_FILE:kavrosvc>\""
  KAVRO_PAGEHOST_PATH="$<TARGET_FILE:pagehost>"
  KAVRO_COMPONENT_PATH="$<TARGET_FILE:kavrosp>")
add_dependencies(database_faults_test kavrosync kavrosvc pagehost kavrosp)
