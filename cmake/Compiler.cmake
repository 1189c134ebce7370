# Compiler and linker settings that every target shares.

option(LOOMCAST_SANITIZE "Build with ASan and UBSan, and build the fuzzers" OFF)
# The benchmarks time the code as the product runs it: without assertions.
option(LOOMCAST_ASSERTIONS "Check assertions" ON)

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin")
set(CMAKE_LINK_DEPENDS_NO_SHARED ON)

include_directories("${PROJECT_SOURCE_DIR}")
add_compile_options(-Wall -Wextra -Wshadow -Wno-missing-field-initializers -Werror)

# No fused multiply-add: arithmetic gives the same results on every build.
add_compile_options(-ffp-contract=off)

# Line tables are enough for stack traces, and far cheaper than full debug information.
add_compile_options(-g1)

if(LOOMCAST_SANITIZE)
  set(sanitizers -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all)
  add_compile_options(-O1 -fno-omit-frame-pointer ${sanitizers})
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
  add_link_options(${sanitizers})
else()
  add_compile_options(-O2)
endif()

if(NOT LOOMCAST_ASSERTIONS)
  add_compile_definitions(NDEBUG)
endif()

if(CMAKE_CXX_COMPILER_ID STREQUAL GNU)
  # GCC 12 sees overlapping copies in `"text" + std::string` where there are none.
  add_compile_options(-Wno-restrict)
endif()

if(WIN32)
  enable_language(RC)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    # The product must never end its host over an assertion. The other builds check them.
    add_compile_definitions(NDEBUG)
  endif()
  add_compile_definitions(NOMINMAX DIRECT3D_VERSION=0x0500 DIRECTDRAW_VERSION=0x0500)
  # The library runs on its host's thread and starts none. Guarded statics would bring in the
  # thread library, which keeps an event, a thread handle and 784 bytes from every load.
  add_compile_options(-fno-threadsafe-statics)
else()
  add_link_options(-fuse-ld=mold LINKER:--as-needed)
endif()

# With relative paths, all checkouts on a machine share their cached objects.
find_program(CCACHE ccache REQUIRED)
# ccache caches a file that reads a precompiled header only when told that it may: the compiler checks
# that the header's macros agree with the file's, and no file reads the time of day.
set(CMAKE_CXX_COMPILER_LAUNCHER
  env "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}" CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1
  CCACHE_SLOPPINESS=pch_defines,time_macros "${CCACHE}")
