# Resident memory of kavrosync over 1000 forced passes and of pagehost over 20,000 hand-outs
# against a private PostgreSQL (memory_bench; it starts its own server).
add_executable(memory_bench memory_bench.cc)
target_link_libraries(memory_bench PRIVATE kavro_test_support kavro_stores
  Threads::Threads)
target_compile_definitions(memory_bench PRIVATE
  KAVRO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  KAVRO_KAVROSYNC_PATH="$<TARGET_FILE:kavrosync>"
  KAVRO_PAGEHOST_PATH="$<TARGET_FILE:pagehost>"
  KAVRO_COMPONENT_PATH="$<TARGET_FILE:kavrosp>")
add_dependencies(memory_bench kavrosync pagehost kavrosp)
