# What the Debian package carries besides the programs: the man pages, the operator's guide, the
# copyright file and changelog, the schema files (the central tables of each dialect and the
# catalogue's) with an empty catalogue servers.asp, the sample configuration, and the folder of
# the site's files.
find_program(KAVRO_SQLITE3 sqlite3 REQUIRED)
find_program(KAVRO_GZIP gzip REQUIRED)

set(doc_dir "/usr/share/doc/kavro")
set(man_dir "/usr/share/man/man8")
set(schema_dir "/usr/share/kavro/schema")
set(out "${CMAKE_CURRENT_BINARY_DIR}/documents")
file(MAKE_DIRECTORY "${out}")

set(schema_outputs "")
foreach(file postgres.sql sqlite.sql sqlserver.sql servers.sql)
  list(APPEND schema_outputs "${out}/schema/${file}")
endforeach()
add_custom_command(
  OUTPUT ${schema_outputs} "${out}/servers.asp"
  COMMAND "${CMAKE_COMMAND}" -DDB=${PROJECT_SOURCE_DIR}/db -DOUT=${out}
          -DSQLITE3=${KAVRO_SQLITE3} -P "${CMAKE_CURRENT_LIST_DIR}/make_schema.cmake"
  DEPENDS "${PROJECT_SOURCE_DIR}/db/postgres.sql" "${PROJECT_SOURCE_DIR}/db/sqlite.sql"
          "${PROJECT_SOURCE_DIR}/db/sqlserver.sql" "${CMAKE_CURRENT_LIST_DIR}/make_schema.cmake"
  COMMENT "Making the schema files and the empty catalogue servers.asp"
  VERBATIM)

# Compressed as Debian keeps them, without a name or time in the gzip header, so that two builds
# give the same bytes. Each counting build's name leads to kavrosync(8).
function(kavro_gzip source output)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${KAVRO_GZIP}" -9nc "${source}" > "${output}"
    DEPENDS "${source}"
    VERBATIM)
endfunction()
set(man_outputs "")
set(man_links "")
foreach(page kavrosync kavrosvc pagehost)
  kavro_gzip("${CMAKE_CURRENT_LIST_DIR}/man/${page}.8" "${out}/${page}.8.gz")
  list(APPEND man_outputs "${out}/${page}.8.gz")
endforeach()
foreach(program IN LISTS KAVRO_ROTATION_BUILDS)
  if(NOT program STREQUAL "kavrosync" AND NOT program STREQUAL "kavrosvc")
    file(CREATE_LINK kavrosync.8.gz "${out}/${program}.8.gz" SYMBOLIC)
    list(APPEND man_links "${out}/${program}.8.gz")
  endif()
endforeach()
kavro_gzip("${CMAKE_CURRENT_LIST_DIR}/debian/changelog" "${out}/changelog.gz")
kavro_gzip("${PROJECT_SOURCE_DIR}/docs/operating.md" "${out}/operating.md.gz")
add_custom_target(kavro_documents ALL
  DEPENDS ${schema_outputs} "${out}/servers.asp" ${man_outputs} "${out}/changelog.gz"
          "${out}/operating.md.gz")

install(FILES ${man_outputs} ${man_links} DESTINATION "${man_dir}")
install(FILES debian/copyright "${out}/changelog.gz" "${out}/operating.md.gz"
  DESTINATION "${doc_dir}")
install(FILES ${schema_outputs} DESTINATION "${schema_dir}")
install(FILES
    examples/rotator.ini
    examples/pagehost.ini
    examples/odbcinst.ini
    examples/odbc.ini
    "${out}/servers.asp"
  DESTINATION "${doc_dir}/examples")
install(DIRECTORY DESTINATION /etc/kavro)
