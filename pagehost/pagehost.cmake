# The HTTP page host: loads the page component through the registry file (never links it) and
# serves the site's pages with cpp-httplib (Debian's libcpp-httplib-dev: header and library).
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)

add_library(kavro_pagehost STATIC
  charset.cc
  config.cc
  guid_text.cc
  head_recording_server_posix.cc
  http_request.cc
  http_server.cc
  page_objects.cc
  page_request.cc
  page_run.cc
  registry.cc
  reply.cc
  server_library_posix.cc
  url_text.cc
)
target_include_directories(kavro_pagehost PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kavro_pagehost PUBLIC kavro_com kavro_profile kavro_stores PkgConfig::HTTPLIB
  Threads::Threads ${CMAKE_DL_LIBS})

add_executable(pagehost main.cc)
target_link_libraries(pagehost PRIVATE kavro_pagehost)

kavro_test(pagehost_test
  SOURCES
    charset_test.cc
    config_test.cc
    guid_text_test.cc
    head_recording_server_test.cc
    http_request_test.cc
    page_objects_test.cc
    page_request_test.cc
    registry_test.cc
    reply_test.cc
    url_text_test.cc
  LIBS kavro_pagehost
  LABEL unit
  MAIN)
