# No GoogleTest built for Windows or for another architecture comes
# packaged, so it is built here from the packaged sources with the cross
# compiler.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
if(WIN32)
  # The test programs are listed when CTest runs, inside the Wine session
  # the test script prepares, not while they are built.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()
# GCC 12 takes a string copy inside GoogleTest's own sources for an
# overlapping one (a false -Wrestrict warning); none of this project's code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(gtest PRIVATE -Wno-restrict)
endif()
