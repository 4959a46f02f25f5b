# Compiler options of every target: the warnings, warnings as errors, and the sanitizers. The
# presets (CMakePresets.json) choose among them; nothing here looks at the environment.
#
#   KAVRO_WERROR    warnings are errors (presets ci and clang)
#   KAVRO_SANITIZE  sanitizers for -fsanitize=, e.g. "address,undefined" (preset asan); an
#                   undefined-behaviour finding ends the program like a memory error does

option(KAVRO_WERROR "Treat compiler warnings as errors" OFF)
set(KAVRO_SANITIZE "" CACHE STRING "Sanitizers to build with, as for -fsanitize= (e.g. address,undefined)")

add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)

# What clang checks beyond that, all at zero findings: hidden shadowing and fall-through, stray
# semicolons, code that can never run, functions and variables that should be local to their
# file, overrides that are not marked, casts that hide what they do, and the thread-safety
# annotations of base/mutex.h.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(
    -Wshadow-all
    -Wimplicit-fallthrough
    -Wextra-semi
    -Wextra-semi-stmt
    -Wnewline-eof
    -Wunreachable-code-aggressive
    -Wloop-analysis
    -Wmissing-prototypes
    -Wmissing-variable-declarations
    -Wunused-member-function
    -Wunused-template
    -Wsuggest-override
    -Winconsistent-missing-destructor-override
    -Wnon-virtual-dtor
    -Woverloaded-virtual
    -Wdeprecated
    -Wheader-hygiene
    -Wmove
    -Wold-style-cast
    -Wundefined-reinterpret-cast
    -Wzero-as-null-pointer-constant
    -Wstring-conversion
    -Wthread-safety)
endif()

if(KAVRO_WERROR)
  add_compile_options(-Werror)
endif()

if(KAVRO_SANITIZE)
  # Frame pointers keep the reports' stacks whole; recovering from undefined behaviour would let a
  # test pass with a finding in its output.
  add_compile_options(-fsanitize=${KAVRO_SANITIZE} -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${KAVRO_SANITIZE})
  # GCC's flow analysis under the sanitizers' instrumentation reports uninitialised members in
  # the standard library's own <regex> and <functional> that an ordinary build does not.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()
