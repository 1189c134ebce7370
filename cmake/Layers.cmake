# The layers: one static library each, which may include and link only the layers before it.

# The C++ files below `folder`, without those of the other operating system. A `programs/` or `dll/`
# folder holds binaries of their own, which are added by hand.
function(loomcast_sources result folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
       ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "/(posix|programs|dll)/")
  else()
    list(FILTER sources EXCLUDE REGEX "/(win32|programs|dll)/")
  endif()
  list(TRANSFORM sources PREPEND ${PROJECT_SOURCE_DIR}/)
  set(${result} ${sources} PARENT_SCOPE)
endfunction()

set(loomcast_empty_source ${PROJECT_BINARY_DIR}/empty.cpp)
file(CONFIGURE OUTPUT ${loomcast_empty_source} CONTENT "")

# GCC reads the standard headers that nearly every file includes from one copy per build, compiled
# ahead by the object library `name`; targets compiled with the same options reuse it through
# loomcast_reuse_headers. Clang, in the sanitize build, reads each file's own includes, so a file
# that forgets one still fails there.
function(loomcast_precompiled_headers name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "HEADERS;OPTIONS;LIBRARIES")
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL GNU)
    return()
  endif()
  add_library(${name} OBJECT ${loomcast_empty_source})
  target_compile_options(${name} PRIVATE ${arg_OPTIONS})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES})
  target_precompile_headers(${name} PRIVATE <algorithm> <array> <cmath> <cstddef> <cstdint>
    <cstring> <functional> <iterator> <memory> <optional> <ranges> <span> <string> <string_view>
    <utility> <vector> ${arg_HEADERS})
endfunction()

function(loomcast_reuse_headers target headers)
  if(TARGET ${headers})
    target_precompile_headers(${target} REUSE_FROM ${headers})
  endif()
endfunction()

loomcast_precompiled_headers(library_headers)

# A static library of the files below `folder`, which may hold headers only, linking the further
# arguments.
function(loomcast_library name folder)
  loomcast_sources(sources ${folder})
  if(NOT sources)
    set(sources ${loomcast_empty_source})
  endif()
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC ${ARGN})
  loomcast_reuse_headers(${name} library_headers)
endfunction()

# Fails the build of a layer when it, its tests or their helpers include a later layer.
function(loomcast_check_includes name folder)
  set(script ${PROJECT_SOURCE_DIR}/scripts/check-layer)
  set(stamp ${PROJECT_BINARY_DIR}/${name}.checked)
  set(patterns)
  foreach(part ${folder} tests/${folder} tests/support/${name})
    list(APPEND patterns ${part}/*.h ${part}/*.cpp)
  endforeach()
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${patterns})
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${script} ${folder} ${layer_folders}
    COMMAND touch ${stamp}
    DEPENDS ${script} ${files}
    COMMENT "Checking the includes of ${folder}" VERBATIM)
  # A target of its own, which waits for nothing: as a source of the layer, the check would wait for
  # the layers below to be built, and the layer's files for the check.
  add_custom_target(${name}_includes DEPENDS ${stamp})
  add_dependencies(${name} ${name}_includes)
endfunction()

# One layer, named after its folder: the library <name>, its test helpers <name>_support from
# tests/support/<name>/, and the program <name>_tests from tests/<folder>/.
#
#   LIBRARIES, WIN32_LIBRARIES, POSIX_LIBRARIES   what it links everywhere, or on one system only
#   NOT_FUZZED          it parses no input, so it is spared the fuzzers' slow instrumentation
function(loomcast_layer folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NOT_FUZZED" ""
                        "LIBRARIES;WIN32_LIBRARIES;POSIX_LIBRARIES")
  if(WIN32)
    list(APPEND arg_LIBRARIES ${arg_WIN32_LIBRARIES})
  else()
    list(APPEND arg_LIBRARIES ${arg_POSIX_LIBRARIES})
  endif()

  get_filename_component(name ${folder} NAME)
  loomcast_library(${name} ${folder} ${top_layer} ${arg_LIBRARIES})
  loomcast_check_includes(${name} ${folder})
  if(LOOMCAST_SANITIZE AND NOT arg_NOT_FUZZED)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
  endif()

  loomcast_library(${name}_support tests/support/${name} ${name} GTest::gmock)
  set_target_properties(${name}_support PROPERTIES EXCLUDE_FROM_ALL TRUE)
  if(top_layer)
    target_link_libraries(${name}_support PUBLIC ${top_layer}_support)
  endif()
  loomcast_tests(${name} tests/${folder})

  set(top_layer ${name} PARENT_SCOPE)
  set(layer_folders ${layer_folders} ${folder} PARENT_SCOPE)
endfunction()

# A program of one source file. It links the highest layer that the file includes, and that layer's
# test helpers, so that working on it builds nothing above.
function(loomcast_program name source)
  file(STRINGS ${source} includes REGEX "^#include \"")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  set(highest platform)
  foreach(folder IN LISTS layer_folders)
    get_filename_component(layer ${folder} NAME)
    if(includes MATCHES "\"(${folder}|tests/support/${layer})/")
      set(highest ${layer})
    endif()
  endforeach()
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${highest}_support)
endfunction()
