# cmake -DSCHEMA=db/sqlite.sql -DOUT=<folder> -DSQLITE3=<sqlite3> -P make_catalogue.cmake
#
# Writes <folder>/servers.sql, the catalogue's tables (sqlip, realserv, serv_u) out of the schema
# file, and <folder>/servers.asp, an empty catalogue made from it.
file(READ "${SCHEMA}" schema)
# One statement per ";" at a line end (the comments before a statement go with it): every ";" is
# escaped, then those at a line end become the list's separators.
string(REPLACE ";" "\\;" schema "${schema}")
string(REPLACE "\\;\n" ";" statements "${schema}")
set(catalogue "-- The catalogue servers.asp: sqlite3 servers.asp < servers.sql\n")
foreach(statement IN LISTS statements)
  if(statement MATCHES "CREATE TABLE (sqlip|realserv|serv_u) ")
    string(REGEX REPLACE "^.*(CREATE TABLE)" "\\1" statement "${statement}")
    string(APPEND catalogue "\n${statement};\n")
  endif()
endforeach()
file(WRITE "${OUT}/servers.sql" "${catalogue}")
file(REMOVE "${OUT}/servers.asp")
execute_process(COMMAND "${SQLITE3}" "${OUT}/servers.asp" INPUT_FILE "${OUT}/servers.sql"
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "sqlite3 could not make ${OUT}/servers.asp")
endif()
