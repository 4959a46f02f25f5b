# Checks of the source tree itself: the layering of includes, clang's thread-safety analysis of
# the annotated mutexes (skipped when clang is not installed), and the test labels of this build.
add_test(NAME structure.layers
  COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/structure/check_layers.sh" "${PROJECT_SOURCE_DIR}")
add_test(NAME structure.thread_safety
  COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/structure/check_thread_safety.sh" "${PROJECT_SOURCE_DIR}")
add_test(NAME structure.labels
  COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/structure/check_labels.sh" "${CMAKE_CTEST_COMMAND}"
          "${PROJECT_BINARY_DIR}")
set_tests_properties(structure.layers structure.thread_safety structure.labels
  PROPERTIES LABELS unit)
set_tests_properties(structure.thread_safety PROPERTIES SKIP_RETURN_CODE 77)
