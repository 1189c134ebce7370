# How tests reach CTest. A test's name begins with the preset, and its label is the layer.

enable_testing()
include(GoogleTest)

get_filename_component(preset ${PROJECT_BINARY_DIR} NAME)

# Runs a Windows program, with any further arguments, as one test.
function(loomcast_wine_test name label target)
  add_test(NAME ${preset}.${name} COMMAND ${target} ${ARGN})
  # The cost has CTest start these long tests first. It cannot see inside the program, so a test
  # that did not run there must fail the whole.
  set_tests_properties(${preset}.${name} PROPERTIES LABELS ${label} COST 100
    FAIL_REGULAR_EXPRESSION " SKIPPED |YOU HAVE .* DISABLED| 0 tests from 0 ")
endfunction()

# The program <layer>_tests, from the files below `folder`.
function(loomcast_tests layer folder)
  loomcast_sources(sources ${folder})
  if(NOT sources)
    return()
  endif()
  add_executable(${layer}_tests ${sources})
  target_link_libraries(${layer}_tests PRIVATE ${layer}_support GTest::gmock_main)
  # Optimising the tests' own code would cost more time than it saves.
  target_compile_options(${layer}_tests PRIVATE -O0 $<$<BOOL:${WIN32}>:-Wa,-mbig-obj>)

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
      PROPERTIES LABELS ${layer} TIMEOUT 600 ENVIRONMENT "${environment}")
  else()
    # Wine takes seconds to start, so all of a layer's tests share a process.
    loomcast_wine_test(${layer} ${layer} ${layer}_tests --gtest_brief=1)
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
      ENVIRONMENT ${variable}=${PROJECT_BINARY_DIR}/${file} FIXTURES_SETUP same_frame_native)
  elseif(preset STREQUAL "win32")
    # The whole layer's process writes it; the path is the Windows program's own, relative to the
    # build folder in which the test runs.
    set_tests_properties(win32.render PROPERTIES
      ENVIRONMENT ${variable}=${file} FIXTURES_SETUP same_frame_win32)
    add_test(NAME win32.render.same_frame_as_native
      COMMAND ${PROJECT_SOURCE_DIR}/scripts/compare-frames 3 ${PROJECT_BINARY_DIR}/${file}
              ${PROJECT_BINARY_DIR}/../native/${file})
    set_tests_properties(win32.render.same_frame_as_native PROPERTIES LABELS render
      FIXTURES_REQUIRED "same_frame_native;same_frame_win32")
  endif()
endfunction()
