# The rotation window: FLTK when the GUI is built and the toolkit is installed, otherwise a
# stand-in that always falls back to the headless loop.
#
# The caption's parts are fixed at build time; they are public compile definitions so that the
# program's main can build the caption from the same values:
#   KAVRO_PRODUCT_NAME, KAVRO_SITE_ADDRESS (UTF-8 string literals).
if(KAVRO_BUILD_GUI)
  # Found by hand: Debian's FLTK CMake package (also pulled in by CMake's FindFLTK) fails when
  # the fluid designer is not installed, which a build of this program does not need.
  find_path(KAVRO_FLTK_INCLUDE_DIR FL/Fl.H)
  find_library(KAVRO_FLTK_LIBRARY fltk)
  find_package(X11 QUIET)
  if(KAVRO_FLTK_INCLUDE_DIR AND KAVRO_FLTK_LIBRARY AND X11_FOUND)
    set(KAVRO_FLTK_FOUND ON)
  else()
    message(STATUS "FLTK not found: the rotation programs are built without a window")
  endif()
endif()

if(KAVRO_BUILD_GUI AND KAVRO_FLTK_FOUND AND EXISTS "${CMAKE_CURRENT_LIST_DIR}/window_fltk.cc")
  add_library(kavro_window STATIC window_fltk.cc)
  target_include_directories(kavro_window SYSTEM PRIVATE ${KAVRO_FLTK_INCLUDE_DIR})
  target_link_libraries(kavro_window PRIVATE ${KAVRO_FLTK_LIBRARY} X11::X11)
  set(kavro_window_kind fltk)
else()
  add_library(kavro_window STATIC window_none.cc)
  set(kavro_window_kind none)
endif()
# Which one was built, for the tests of the window (tests/gui.cmake).
set_property(GLOBAL PROPERTY KAVRO_WINDOW_KIND ${kavro_window_kind})
target_include_directories(kavro_window PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(kavro_window PUBLIC
  "KAVRO_PRODUCT_NAME=\"${KAVRO_PRODUCT_NAME}\""
  "KAVRO_SITE_ADDRESS=\"${KAVRO_SITE_ADDRESS}\"")
if(TARGET kavro_events)
  target_link_libraries(kavro_window PUBLIC kavro_events)
endif()
