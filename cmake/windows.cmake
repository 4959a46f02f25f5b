# What the Windows build (preset `windows`, cross-compiled with cmake/mingw-w64-x86_64.cmake)
# does differently from the Linux one when it compiles and links. The Parts Windows does without
# are left out where they are added: the page host (IIS is the host there), FLTK and systemd
# (the window and the service manager are Windows' own: platform/loop/*_win32.cc).

# The wide (UTF-16) Windows interfaces under their plain names, so that a call that would pass
# text in the ANSI code page does not compile; and <windows.h> without its min and max macros.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)

# Every program and test imports the system's DLLs only: libstdc++, libgcc and winpthread are
# linked in.
add_link_options(-static)

# ODBC is the system's driver manager, reached through its wide calls (stores/odbc_text_win32.cc).
add_library(kavro_odbc INTERFACE)
target_link_libraries(kavro_odbc INTERFACE odbc32)

# The resources of kavrosp.dll (its type library and version) are compiled by windres.
enable_language(RC)
