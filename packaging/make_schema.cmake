# cmake -DDB=<folder of the dialects' files> -DOUT=<folder> -DSQLITE3=<sqlite3> -P make_schema.cmake
#
# Splits each dialect's file of db/ (postgres.sql, sqlite.sql, sqlserver.sql: the central tables
# and the catalogue's) into what a site loads: <folder>/schema/<dialect>.sql, the central tables
# alone, for the site's central database; <folder>/schema/servers.sql, the catalogue's tables
# (sqlip, realserv, serv_u); and <folder>/servers.asp, an empty catalogue made from it.
set(catalogue_tables "sqlip|realserv|serv_u")
set(name_postgres "PostgreSQL")
set(name_sqlite "SQLite")
set(name_sqlserver "SQL Server")
set(load_postgres "psql -h /var/run/postgresql -U sa -d zumeo -f postgres.sql")
set(load_sqlite "sqlite3 zumeo < sqlite.sql")
set(load_sqlserver "sqlcmd -S <server> -U sa -d zumeo -i sqlserver.sql")
file(MAKE_DIRECTORY "${OUT}/schema")

# The statements of `file`, one per ";" at a line end (the comments before a statement go with
# it): every ";" is escaped, then those at a line end become the list's separators. The file's
# own title, up to its first empty comment line, speaks of both kinds of table and is left out.
function(read_statements file out)
  file(READ "${file}" text)
  string(FIND "${text}" "\n--\n" title_end)
  if(title_end GREATER_EQUAL 0)
    math(EXPR title_end "${title_end} + 4")
    string(SUBSTRING "${text}" ${title_end} -1 text)
  endif()
  string(REPLACE ";" "\\;" text "${text}")
  string(REPLACE "\\;\n" ";" statements "${text}")
  set(${out} "${statements}" PARENT_SCOPE)
endfunction()

foreach(dialect postgres sqlite sqlserver)
  read_statements("${DB}/${dialect}.sql" statements)
  set(central "-- The central tables of a kavro site, for ${name_${dialect}}; load them into the empty \
database zumeo:\n--   ${load_${dialect}}\n-- The site owns its database: these are the tables and \
columns the programs read and\n-- write. The operator's guide says what each one means.\n--\n")
  foreach(statement IN LISTS statements)
    if(statement MATCHES "CREATE TABLE (${catalogue_tables}) ")
      if(dialect STREQUAL "sqlite")
        string(REGEX REPLACE "^.*(CREATE TABLE)" "\\1" statement "${statement}")
        string(APPEND catalogue "\n${statement};\n")
      endif()
    elseif(statement MATCHES "CREATE ")
      string(APPEND central "${statement};\n")
    endif()
  endforeach()
  file(WRITE "${OUT}/schema/${dialect}.sql" "${central}")
endforeach()

file(WRITE "${OUT}/schema/servers.sql"
  "-- The tables of the catalogue servers.asp: sqlite3 servers.asp < servers.sql\n${catalogue}")
file(REMOVE "${OUT}/servers.asp")
execute_process(COMMAND "${SQLITE3}" "${OUT}/servers.asp" INPUT_FILE "${OUT}/schema/servers.sql"
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "sqlite3 could not make ${OUT}/servers.asp")
endif()
