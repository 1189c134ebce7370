# Toolchain of the 32-bit Windows build.
set(CMAKE_SYSTEM_PROCESSOR i686)
include("${CMAKE_CURRENT_LIST_DIR}/mingw.cmake")

# SSE2 rather than the x87 unit, so that arithmetic rounds as on every other build. A 32-bit caller
# aligns the stack to 4 bytes only, so functions that need 16 align it themselves.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
set(CMAKE_CXX_FLAGS_INIT "${CMAKE_C_FLAGS_INIT}")
