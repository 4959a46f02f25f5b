# Tests of the record-store layer.
kavro_test(stores_unit_test
  SOURCES connection_string_test.cc open_sockets_test.cc simple_select_test.cc
  LIBS kavro_stores
  LABEL unit)

# The same cases on both databases, through the central connection string.
kavro_test(stores_db_test
  SOURCES stores_db_test.cc
  LIBS kavro_stores
  BACKENDS pg sqlite)
