# Tests of the rotation window and of the service build. Each test process starts its own X
# server (Xvfb on a free display), so they run anywhere Xvfb, xdotool, x11-utils and imagemagick
# are installed, side by side. Screenshots go to <build>/gui-screenshots/.
if(NOT KAVRO_BUILD_GUI)
  return()
endif()

add_library(kavro_gui_test_support STATIC gui/x_display.cc)
target_link_libraries(kavro_gui_test_support PUBLIC kavro_test_support PRIVATE X11)

# The window in this process.
kavro_test(kavro_window_test
  SOURCES gui/window_test.cc
  LIBS kavro_gui_test_support kavro_window kavro_platform
  LABEL gui)

# The built programs with their window, and the service build as installed.
kavro_test(kavro_rotation_window_test
  SOURCES gui/rotation_window_test.cc gui/service_test.cc rotator/site.cc
  LIBS kavro_gui_test_support kavro_stores
  LABEL gui
  MAIN)
target_compile_definitions(kavro_rotation_window_test PRIVATE
  "KAVRO_PRODUCT_NAME=\"${KAVRO_PRODUCT_NAME}\""
  "KAVRO_SITE_ADDRESS=\"${KAVRO_SITE_ADDRESS}\""
  "KAVRO_CMAKE_COMMAND=\"${CMAKE_COMMAND}\"")
# Every rotation program is built first: the install test installs them all.
include(${PROJECT_SOURCE_DIR}/rotator/builds.cmake)
kavro_give_rotation_builds(kavro_rotation_window_test PROGRAMS)
