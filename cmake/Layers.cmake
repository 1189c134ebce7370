# The C++ files below `folder`, without those of the other operating system.
function(loomcast_sources result folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
       ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "/posix/")
  else()
    list(FILTER sources EXCLUDE REGEX "/win32/")
  endif()
  list(TRANSFORM sources PREPEND ${PROJECT_SOURCE_DIR}/)
  set(${result} ${sources} PARENT_SCOPE)
endfunction()

# A static library of the files below `folder`, which may hold headers only.
function(loomcast_library name folder)
  loomcast_sources(sources ${folder})
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# One layer, named after its folder: the library <name>, its test helpers <name>_support from
# tests/support/<name>/, and the program <name>_tests from tests/<folder>/.
function(loomcast_layer folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" LIBRARIES)
  get_filename_component(name ${folder} NAME)
  loomcast_library(${name} ${folder} ${layer_below} ${arg_LIBRARIES})
  loomcast_library(${name}_support tests/support/${name} ${name} ${support_below} GTest::gmock)

  loomcast_sources(tests tests/${folder})
  if(tests)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name}_support GTest::gtest_main)
    add_test(NAME ${name} COMMAND ${name}_tests --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES LABELS ${name})
  endif()

  set(layer_below ${name} PARENT_SCOPE)
  set(support_below ${name}_support PARENT_SCOPE)
endfunction()
