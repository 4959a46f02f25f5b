# Tests of the record-store layer.
if(WIN32)
  set(kavro_stores_system_tests "")
else()
  set(kavro_stores_system_tests open_sockets_linux_test.cc)
endif()
kavro_test(stores_unit_test
  SOURCES connection_loss_test.cc connection_string_test.cc row_location_test.cc
    simple_select_test.cc ${kavro_stores_system_tests}
  LIBS kavro_stores
  LABEL unit)

# The same cases on both databases, through the central connection string.
kavro_test(stores_db_test
  SOURCES stores_db_test.cc
  LIBS kavro_stores
  BACKENDS pg sqlite)

# storequery, the program, on a catalogue file.
if(BUILD_TESTING)
  kavro_test(storequery_test
    SOURCES query_main_test.cc
    LIBS kavro_stores
    BACKENDS sqlite)
  target_compile_definitions(storequery_test PRIVATE
    "KAVRO_PROGRAM_STOREQUERY=\"$<TARGET_FILE:storequery>\"")
  add_dependencies(storequery_test storequery)
endif()

# Ending a server session from another connection: PostgreSQL's alone.
kavro_test(stores_session_test
  SOURCES server_session_test.cc
  LIBS kavro_stores
  BACKENDS pg)
