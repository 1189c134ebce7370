# The libraries we build on: Debian's natively, and cross-built from Debian's sources for Windows.

if(WIN32)
  execute_process(
    COMMAND "${PROJECT_SOURCE_DIR}/scripts/cross-libraries" ${CMAKE_SYSTEM_PROCESSOR}
    OUTPUT_VARIABLE cross_libraries OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  list(PREPEND CMAKE_FIND_ROOT_PATH "${cross_libraries}")
  list(PREPEND CMAKE_PREFIX_PATH "${cross_libraries}")
  # The folder changes with the libraries' versions, so what an earlier run found may be stale.
  foreach(found GTest_DIR JPEG_INCLUDE_DIR JPEG_LIBRARY_RELEASE)
    unset(${found} CACHE)
  endforeach()
endif()

find_package(JPEG REQUIRED)
find_package(GTest CONFIG REQUIRED)
