# The HTTP page host: loads the page component through the registry file (never links it) and
# serves the site's pages with libmicrohttpd (Debian's libmicrohttpd-dev).
pkg_check_modules(MICROHTTPD REQUIRED IMPORTED_TARGET GLOBAL libmicrohttpd)

add_library(kavro_pagehost STATIC
  config.cc
  connection_table.cc
  failure_text.cc
  framing.cc
  host_check.cc
  http_request.cc
  http_server_mhd.cc
  listen_socket_posix.cc
  live_config.cc
  metrics.cc
  status_server_mhd.cc
  page_objects.cc
  page_request.cc
  page_run.cc
  reply.cc
  request_log.cc
  server_library_posix.cc
  url_text.cc
  warning_tally.cc
  worker_pool.cc
)
target_include_directories(kavro_pagehost PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kavro_pagehost PUBLIC kavro_com kavro_files kavro_stores kavro_platform kavro_loop
  PkgConfig::MICROHTTPD Threads::Threads ${CMAKE_DL_LIBS})

add_executable(pagehost main.cc)
target_compile_definitions(pagehost PRIVATE KAVRO_VERSION="${PROJECT_VERSION}")
target_link_libraries(pagehost PRIVATE kavro_pagehost)

kavro_test(pagehost_test
  SOURCES
    config_test.cc
    connection_table_test.cc
    failure_text_test.cc
    framing_test.cc
    http_request_test.cc
    live_config_test.cc
    metrics_test.cc
    page_objects_test.cc
    page_request_test.cc
    page_run_test.cc
    reply_test.cc
    request_log_test.cc
    url_text_test.cc
    warning_tally_test.cc
    worker_pool_test.cc
  LIBS kavro_pagehost
  LABEL unit
  MAIN)
