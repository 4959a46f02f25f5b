# kavrosp.dll under Wine: aspstand.exe runs ASP pages through the system's VBScript engine with the
# page objects of the Linux page host (which have ASP's shapes), and the tests drive the DLL
# through it, registered into the Wine prefix's registry with regsvr32. Tests only.
add_library(kavro_aspstand_pages STATIC
  ${PROJECT_SOURCE_DIR}/pagehost/page_objects.cc
  ${PROJECT_SOURCE_DIR}/pagehost/page_request.cc
  ${PROJECT_SOURCE_DIR}/pagehost/reply.cc
  ${PROJECT_SOURCE_DIR}/pagehost/url_text.cc
  aspstand/script_page_win32.cc)
target_include_directories(kavro_aspstand_pages PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kavro_aspstand_pages PUBLIC kavro_com kavro_files kavro_base ole32 oleaut32 uuid shell32)

add_executable(aspstand aspstand/aspstand_win32.cc)
target_link_libraries(aspstand PRIVATE kavro_aspstand_pages)

# The DLL driven through aspstand, on each backend. Every test uses the class's registration in the
# run's one Wine prefix, which one of them removes and makes again: they take turns.
kavro_test(aspstand_test
  SOURCES aspstand/aspstand_test.cc
  LIBS kavro_component kavro_stores kavro_platform
  BACKENDS pg sqlite)
target_compile_definitions(aspstand_test PRIVATE
  KAVROSP_PATH="$<TARGET_FILE:kavrosp>"
  KAVRO_ASPSTAND_PATH="$<TARGET_FILE:aspstand>")
add_dependencies(aspstand_test kavrosp aspstand)
foreach(backend pg sqlite)
  set(locks zelt_registration)
  if(backend STREQUAL "pg")
    list(APPEND locks pg_zumeo)
  endif()
  set(file "${CMAKE_CURRENT_BINARY_DIR}/aspstand_test_${backend}_locks.cmake")
  file(WRITE "${file}"
    "if(aspstand_test_${backend}_TESTS)\n"
    "  set_tests_properties(\${aspstand_test_${backend}_TESTS} PROPERTIES RESOURCE_LOCK \"${locks}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endforeach()
