# The rotation window: FLTK, or with KAVRO_BUILD_GUI=OFF a stand-in that always runs the headless
# loop. A GUI build without the toolkit fails here rather than quietly losing its window.
#
# The caption's parts are fixed at build time; they are public compile definitions so that the
# program's main can build the caption from the same values:
#   KAVRO_PRODUCT_NAME, KAVRO_SITE_ADDRESS (UTF-8 string literals).
if(KAVRO_BUILD_GUI)
  # Found by hand: Debian's FLTK CMake package (also pulled in by CMake's FindFLTK) fails when
  # the fluid designer is not installed, which a build of this program does not need.
  find_path(KAVRO_FLTK_INCLUDE_DIR FL/Fl.H)
  find_library(KAVRO_FLTK_LIBRARY fltk)
  find_package(X11 REQUIRED)
  if(NOT KAVRO_FLTK_INCLUDE_DIR OR NOT KAVRO_FLTK_LIBRARY)
    message(FATAL_ERROR "FLTK (libfltk1.3-dev) not found; configure with -DKAVRO_BUILD_GUI=OFF "
                        "for rotation programs without a window")
  endif()
  add_library(kavro_window STATIC window_fltk.cc)
  target_include_directories(kavro_window SYSTEM PRIVATE ${KAVRO_FLTK_INCLUDE_DIR})
  target_link_libraries(kavro_window PRIVATE ${KAVRO_FLTK_LIBRARY} X11::X11)
else()
  add_library(kavro_window STATIC window_none.cc)
endif()
target_include_directories(kavro_window PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(kavro_window PUBLIC
  "KAVRO_PRODUCT_NAME=\"${KAVRO_PRODUCT_NAME}\""
  "KAVRO_SITE_ADDRESS=\"${KAVRO_SITE_ADDRESS}\"")
target_link_libraries(kavro_window PUBLIC kavro_loop)
