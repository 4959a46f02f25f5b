# The page component libkavrosp.so: class mox, module fun, the address pipeline, registration.
#
# The logic is a static library so that the unit tests can run it in-process; the shared library
# adds the four entry points and exports nothing else (hidden visibility for our code, a version
# script for what the static libraries bring in).
if(WIN32)
  set(kavro_component_system_sources mox_dispatch_win32.cc registration_win32.cc)
else()
  set(kavro_component_system_sources mox_dispatch_posix.cc registration_posix.cc)
endif()
add_library(kavro_component STATIC
  fun.cc
  login_script.cc
  numeric_text.cc
  address_text.cc
  hand_out_commit.cc
  address_pipeline.cc
  mox.cc
  class_factory.cc
  ${kavro_component_system_sources}
)
target_include_directories(kavro_component PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kavro_component PUBLIC kavro_com kavro_stores kavro_files kavro_platform)
set_target_properties(kavro_component PROPERTIES
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)

add_library(kavrosp SHARED entry_points_posix.cc)
target_link_libraries(kavrosp PRIVATE kavro_component ${CMAKE_DL_LIBS})
set_target_properties(kavrosp PROPERTIES
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON
  LINK_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/exports.map")
# Once loaded, the library stays for the life of the process (-z nodelete): what it keeps (the
# connection pool, the statement watch's thread, the caches) serves every later use, as in the
# host's own process, and would be lost, not freed, by an unload.
target_link_options(kavrosp PRIVATE
  "LINKER:--version-script=${CMAKE_CURRENT_LIST_DIR}/exports.map"
  "LINKER:--no-undefined"
  "LINKER:--exclude-libs,ALL"
  "LINKER:-z,nodelete")

# Unit tests: the pieces without a database, and the pipeline against real databases through
# fake page objects.
if(BUILD_TESTING)
  add_library(kavro_component_fakes STATIC fake_page.cc)
  target_include_directories(kavro_component_fakes PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(kavro_component_fakes PUBLIC kavro_com)

  kavro_test(kavro_component_test
    SOURCES numeric_text_test.cc address_text_test.cc fun_test.cc mox_test.cc registration_posix_test.cc
    LIBS kavro_component kavro_component_fakes
    LABEL unit
    MAIN)
  kavro_test(kavro_component_exports_test
    SOURCES exports_test.cc
    LIBS kavro_com kavro_files ${CMAKE_DL_LIBS}
    LABEL unit
    MAIN)
  target_compile_definitions(kavro_component_exports_test PRIVATE
    KAVROSP_PATH="$<TARGET_FILE:kavrosp>")
  add_dependencies(kavro_component_exports_test kavrosp)

  kavro_test(kavro_component_pipeline_test
    SOURCES address_pipeline_test.cc
    LIBS kavro_component kavro_component_fakes
    BACKENDS pg sqlite)
endif()
