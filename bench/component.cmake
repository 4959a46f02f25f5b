# Hand-outs per second of pagehost with the page component against PostgreSQL, beside pgbench
# running the same statements (component_bench; it starts its own private PostgreSQL).
add_executable(component_bench component_bench.cc)
target_link_libraries(component_bench PRIVATE kavro_test_support kavro_stores
  benchmark::benchmark Threads::Threads)
target_compile_definitions(component_bench PRIVATE
  KAVRO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  KAVRO_PAGEHOST_PATH="$<TARGET_FILE:pagehost>"
  KAVRO_COMPONENT_PATH="$<TARGET_FILE:kavrosp>")
add_dependencies(component_bench pagehost kavrosp)
