# Cross build for 32-bit Windows (x86) with MinGW-w64 (Debian's g++-mingw-w64-i686-posix): the posix
# thread model, whose libstdc++ has std::thread, std::mutex and std::condition_variable (the win32
# model has none of them); the interfaces' methods are __stdcall there (STDMETHODCALLTYPE), which
# the COM objects follow through KAVRO_COM_CALL. Used by the preset `windows-x86`, built only: this
# machine's Wine runs 64-bit programs alone.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(KAVRO_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${KAVRO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KAVRO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KAVRO_MINGW_TRIPLET}-windres)

# Headers and libraries come from the MinGW tree only; programs (pkg-config, the shells of the
# tests) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${KAVRO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
