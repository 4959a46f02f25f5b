# Tests of the record-store layer.
kavro_test(stores_unit_test
  SOURCES connection_string_test.cc open_sockets_test.cc row_location_test.cc
    simple_select_test.cc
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
