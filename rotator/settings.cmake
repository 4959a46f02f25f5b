# rotator.ini: the rotation program's settings.
add_library(kavro_settings STATIC settings.cc)
target_include_directories(kavro_settings PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kavro_settings PUBLIC kavro_files kavro_loop kavro_base)

kavro_test(kavro_settings_test
  SOURCES settings_test.cc
  LIBS kavro_settings
  LABEL unit)
