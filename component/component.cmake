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

if(WIN32)
  # kavrosp.dll: the four entry points through kavrosp.def, and the resources (kavrosp.rc): the
  # type library that widl makes from our own zelt.idl, and the version. IUnknown and IDispatch
  # come from the standard OLE library, which widl reads from Wine's stdole2.tlb.
  find_program(KAVRO_WIDL NAMES ${KAVRO_MINGW_TRIPLET}-widl widl REQUIRED)
  find_path(KAVRO_STDOLE2_DIR stdole2.tlb
    PATHS /usr/lib/x86_64-linux-gnu/wine/x86_64-windows /usr/lib/wine/x86_64-windows
    NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(kavro_zelt_tlb "${CMAKE_CURRENT_BINARY_DIR}/zelt.tlb")
  add_custom_command(OUTPUT "${kavro_zelt_tlb}"
    COMMAND "${KAVRO_WIDL}" -t -L "${KAVRO_STDOLE2_DIR}" -o "${kavro_zelt_tlb}"
            "${CMAKE_CURRENT_LIST_DIR}/zelt.idl"
    DEPENDS "${CMAKE_CURRENT_LIST_DIR}/zelt.idl"
    COMMENT "Making the type library zelt.tlb"
    VERBATIM)
  add_custom_target(kavro_zelt_tlb DEPENDS "${kavro_zelt_tlb}")
  set_source_files_properties(kavrosp.rc PROPERTIES
    OBJECT_DEPENDS "${kavro_zelt_tlb}"
    INCLUDE_DIRECTORIES "${CMAKE_CURRENT_BINARY_DIR}")

  add_library(kavrosp SHARED entry_points_win32.cc kavrosp.def kavrosp.rc)
  add_dependencies(kavrosp kavro_zelt_tlb)
  target_link_libraries(kavrosp PRIVATE kavro_component ole32 oleaut32 uuid)
  set_target_properties(kavrosp PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden)
else()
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
endif()

# Unit tests: the pieces without a database, and the pipeline against real databases through
# fake page objects.
if(BUILD_TESTING)
  add_library(kavro_component_fakes STATIC fake_page.cc)
  target_include_directories(kavro_component_fakes PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(kavro_component_fakes PUBLIC kavro_com)

  if(WIN32)
    # Class mox serves its IDispatch from the type library of the module that holds it: the test
    # program carries the DLL's resources.
    set(kavro_component_test_system_sources ${CMAKE_CURRENT_LIST_DIR}/kavrosp.rc)
  else()
    set(kavro_component_test_system_sources registration_posix_test.cc)
  endif()
  kavro_test(kavro_component_test
    SOURCES numeric_text_test.cc address_text_test.cc fun_test.cc mox_test.cc
            ${kavro_component_test_system_sources}
    LIBS kavro_component kavro_component_fakes
    LABEL unit
    MAIN)
  if(WIN32)
    add_dependencies(kavro_component_test kavro_zelt_tlb)
  else()
    kavro_test(kavro_component_exports_test
      SOURCES exports_test.cc
      LIBS kavro_com kavro_files ${CMAKE_DL_LIBS}
      LABEL unit
      MAIN)
    target_compile_definitions(kavro_component_exports_test PRIVATE
      KAVROSP_PATH="$<TARGET_FILE:kavrosp>")
    add_dependencies(kavro_component_exports_test kavrosp)
  endif()

  kavro_test(kavro_component_pipeline_test
    SOURCES address_pipeline_test.cc
    LIBS kavro_component kavro_component_fakes
    BACKENDS pg sqlite)
endif()
