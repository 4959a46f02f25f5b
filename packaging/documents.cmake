# What the Debian package carries besides the programs: the man pages, the operator's guide, the
# sample configuration (with an empty catalogue servers.asp made from db/sqlite.sql), and the
# folder of the page host's settings and registry file.
find_program(KAVRO_SQLITE3 sqlite3 REQUIRED)
find_program(KAVRO_GZIP gzip REQUIRED)

set(doc_dir "/usr/share/doc/kavro")
set(man_dir "/usr/share/man/man8")
set(out "${CMAKE_CURRENT_BINARY_DIR}/documents")
file(MAKE_DIRECTORY "${out}")

# The catalogue's tables, taken from the schema file, and the catalogue made from them.
add_custom_command(
  OUTPUT "${out}/servers.sql" "${out}/servers.asp"
  COMMAND "${CMAKE_COMMAND}" -DSCHEMA=${PROJECT_SOURCE_DIR}/db/sqlite.sql -DOUT=${out}
          -DSQLITE3=${KAVRO_SQLITE3} -P "${CMAKE_CURRENT_LIST_DIR}/make_catalogue.cmake"
  DEPENDS "${PROJECT_SOURCE_DIR}/db/sqlite.sql" "${CMAKE_CURRENT_LIST_DIR}/make_catalogue.cmake"
  COMMENT "Making the sample catalogue servers.asp"
  VERBATIM)

# Man pages, compressed as Debian keeps them; each counting build's name leads to kavrosync(8).
set(man_outputs "")
set(man_links "")
foreach(page kavrosync kavrosvc pagehost)
  add_custom_command(
    OUTPUT "${out}/${page}.8.gz"
    COMMAND "${KAVRO_GZIP}" -9nc "${CMAKE_CURRENT_LIST_DIR}/man/${page}.8" > "${out}/${page}.8.gz"
    DEPENDS "${CMAKE_CURRENT_LIST_DIR}/man/${page}.8"
    VERBATIM)
  list(APPEND man_outputs "${out}/${page}.8.gz")
endforeach()
foreach(program IN LISTS KAVRO_ROTATION_BUILDS)
  if(NOT program STREQUAL "kavrosync" AND NOT program STREQUAL "kavrosvc")
    file(CREATE_LINK kavrosync.8.gz "${out}/${program}.8.gz" SYMBOLIC)
    list(APPEND man_links "${out}/${program}.8.gz")
  endif()
endforeach()
add_custom_target(kavro_documents ALL DEPENDS "${out}/servers.asp" ${man_outputs})

install(FILES ${man_outputs} ${man_links} DESTINATION "${man_dir}")
install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/docs/operating.md"
  DESTINATION "${doc_dir}")
install(FILES
    examples/rotator.ini
    examples/pagehost.ini
    examples/odbcinst.ini
    examples/odbc.ini
    "${out}/servers.asp"
    "${out}/servers.sql"
  DESTINATION "${doc_dir}/examples")
install(DIRECTORY DESTINATION /etc/kavro)
