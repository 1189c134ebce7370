# How tests reach CTest. A test's name begins with the preset, and its label is the layer.

enable_testing()
include(GoogleTest)

get_filename_component(preset ${PROJECT_BINARY_DIR} NAME)

# A hang fails its test within minutes. A test on Linux takes seconds; a shard under Wine, which
# holds many tests, up to two minutes on a busy machine. scripts/wine ends its program a little
# before CTest would kill the script, so that no Wine or X server is left behind.
set(loomcast_test_timeout 120)
set(loomcast_wine_timeout 300)

# Gives the test `name`, which runs Wine through scripts/wine, its timeout.
function(loomcast_wine_time_limit name)
  math(EXPR limit "${loomcast_wine_timeout} - 15")
  set_property(TEST ${name} PROPERTY TIMEOUT ${loomcast_wine_timeout})
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT WINE_TIME_LIMIT=${limit})
endfunction()

# Runs a Windows program, with any further arguments, as one test.
function(loomcast_wine_test name label target)
  add_test(NAME ${preset}.${name} COMMAND ${target} ${ARGN})
  loomcast_wine_time_limit(${preset}.${name})
  # The cost has CTest start these long tests first. It cannot see inside the program, so a test
  # that did not run there must fail the whole.
  set_tests_properties(${preset}.${name} PROPERTIES LABELS ${label} COST 100
    FAIL_REGULAR_EXPRESSION " SKIPPED |YOU HAVE .* DISABLED| 0 tests from 0 ")
endfunction()

# How many processes share a layer's tests under Wine, in each Windows build; one where none is
# named. A Wine start costs a second or two, and a few under emulation, so a layer has as many as
# keep each near a minute on an idle machine, or near its slowest test. GoogleTest deals the tests
# out in turn, not by their time, so shards differ. Raise a number when a layer's shards come near
# their timeout.
set(loomcast_shards_win32 addin=29 device=8 render=10 shading=3 raster=2)
set(loomcast_shards_win64 addin=6 device=2)

# The tests of `target` under Wine, dealt out by GoogleTest among the shards `name.shardIofN`: each
# test, new ones too, runs in exactly one of them. There are no more shards than TEST and TEST_F
# lines in `sources`, so none is left without a test.
function(loomcast_wine_shards layer target sources)
  set(count 1)
  if(loomcast_shards_${preset} MATCHES "(^|;)${layer}=([0-9]+)")
    set(count ${CMAKE_MATCH_2})
  endif()
  set(tests 0)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} lines REGEX "^TEST(_F)?\\(")
    list(FILTER lines EXCLUDE REGEX "DISABLED_")
    list(LENGTH lines found)
    math(EXPR tests "${tests} + ${found}")
  endforeach()
  if(tests LESS count)
    set(count ${tests})
  endif()
  if(count LESS_EQUAL 1)
    loomcast_wine_test(${layer} ${layer} ${target})
    return()
  endif()
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    math(EXPR number "${index} + 1")
    set(name ${layer}.shard${number}of${count})
    loomcast_wine_test(${name} ${layer} ${target})
    set_property(TEST ${preset}.${name} APPEND PROPERTY ENVIRONMENT
      GTEST_TOTAL_SHARDS=${count} GTEST_SHARD_INDEX=${index})
  endforeach()
endfunction()

# Optimising the tests' own code would cost more time than it saves.
set(loomcast_test_options -O0 $<$<BOOL:${WIN32}>:-Wa,-mbig-obj>)
loomcast_precompiled_headers(test_headers HEADERS <gmock/gmock.h> <gtest/gtest.h>
  OPTIONS ${loomcast_test_options} LIBRARIES GTest::gmock)

# The program <layer>_tests, from the files below `folder`.
function(loomcast_tests layer folder)
  loomcast_sources(sources ${folder})
  if(NOT sources)
    return()
  endif()
  add_executable(${layer}_tests ${sources})
  target_link_libraries(${layer}_tests PRIVATE ${layer}_support GTest::gmock_main)
  target_compile_options(${layer}_tests PRIVATE ${loomcast_test_options})
  loomcast_reuse_headers(${layer}_tests test_headers)

  if(NOT WIN32)
    # Mesa's own drawing threads, still running at exit, crash the leak checker's tracer, and so
    # does, in some builds, its record of the dynamic thread-local blocks of the libraries that
    # Mesa loads. Without that record the checker only has fewer places to look for pointers in:
    # it can report more, never hide a leak.
    set(environment)
    if(LOOMCAST_SANITIZE)
      set(environment LP_NUM_THREADS=0 ASAN_OPTIONS=intercept_tls_get_addr=0)
    endif()
    gtest_discover_tests(${layer}_tests TEST_PREFIX ${preset}.${layer}. NO_PRETTY_VALUES
      DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS ${layer} TIMEOUT ${loomcast_test_timeout} ENVIRONMENT "${environment}")
  else()
    loomcast_wine_shards(${layer} ${layer}_tests "${sources}")
  endif()
endfunction()

# A test file that belongs to no layer would never be built, and nobody would notice.
function(loomcast_check_test_files)
  file(GLOB_RECURSE strays CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
       ${PROJECT_SOURCE_DIR}/tests/*_test.cpp)
  list(JOIN layer_folders | folders)
  list(FILTER strays EXCLUDE REGEX "^tests/(${folders})/")
  if(strays)
    message(FATAL_ERROR "These tests are in no layer's folder: ${strays}")
  endif()
endfunction()

# Shows that scripts/wine does not pass a test program that never reached its end.
function(loomcast_check_wine_runner)
  add_executable(unfinished_tests tests/support/programs/unfinished_tests.cpp)
  target_link_libraries(unfinished_tests PRIVATE GTest::gtest_main)
  foreach(ending Crashes Exits)
    set(name ${preset}.wine_fails_when_a_test.${ending})
    add_test(NAME ${name} COMMAND unfinished_tests --gtest_filter=*.${ending})
    set_tests_properties(${name} PROPERTIES LABELS platform WILL_FAIL TRUE)
    loomcast_wine_time_limit(${name})
  endforeach()
endfunction()

# The same frame on Linux and in the 32-bit build under Wine. The render tests of the native and the
# win32 builds each write it, as a PPM file beside their build, and a test of the win32 build
# compares the two within a few levels. The fixtures order the three when one CTest run holds both
# builds, as `make test` does; the win32 build alone compares with the native file as last written.
function(loomcast_same_frame_tests)
  set(variable LOOMCAST_SAME_FRAME)
  set(file same_frame.ppm)
  if(preset STREQUAL "native")
    add_test(NAME native.render.same_frame.write
      COMMAND render_tests --gtest_filter=SameFrame.*)
    set_tests_properties(native.render.same_frame.write PROPERTIES LABELS render
      TIMEOUT ${loomcast_test_timeout} ENVIRONMENT ${variable}=${PROJECT_BINARY_DIR}/${file}
      FIXTURES_SETUP same_frame_native)
  elseif(preset STREQUAL "win32")
    # Whichever of the layer's shards holds the test writes it; the path is the Windows program's
    # own, relative to the build folder in which the test runs.
    get_property(tests DIRECTORY PROPERTY TESTS)
    list(FILTER tests INCLUDE REGEX "^win32\\.render(\\.shard.*)?$")
    set_property(TEST ${tests} APPEND PROPERTY ENVIRONMENT ${variable}=${file})
    set_tests_properties(${tests} PROPERTIES FIXTURES_SETUP same_frame_win32)
    add_test(NAME win32.render.same_frame_as_native
      COMMAND ${PROJECT_SOURCE_DIR}/scripts/compare-frames 3 ${PROJECT_BINARY_DIR}/${file}
              ${PROJECT_BINARY_DIR}/../native/${file})
    set_tests_properties(win32.render.same_frame_as_native PROPERTIES LABELS render
      TIMEOUT ${loomcast_test_timeout} FIXTURES_REQUIRED "same_frame_native;same_frame_win32")
  endif()
endfunction()
