# Test programs built for the machine that runs the build, beside a cross
# build: the end-to-end tests of the ARM64 and Windows programs play the
# terminal and the files from the Linux side, so they are built with the
# host's compiler and the host's GoogleTest, with these flags (the tree's
# language and warnings).
find_program(NALVEX_HOST_CXX NAMES g++ c++ REQUIRED)
set(NALVEX_HOST_FLAGS -std=c++20 -O2 -Wall -Wextra -Wpedantic)

# nalvex_host_program(PROGRAM SOURCES... [DEFINES NAME=VALUE...]
#                     [LIBRARIES -l...] [DEPENDS FILES...]): builds the file
# PROGRAM from the sources (paths from the root of the tree), with the
# tree's root on the include path and GoogleTest linked; its headers are
# followed as dependencies.
function(nalvex_host_program program)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;DEFINES;LIBRARIES;DEPENDS")
  list(TRANSFORM arg_SOURCES PREPEND "${PROJECT_SOURCE_DIR}/")
  list(TRANSFORM arg_DEFINES PREPEND "-D")
  add_custom_command(
    OUTPUT "${program}"
    COMMAND "${NALVEX_HOST_CXX}" ${NALVEX_HOST_FLAGS} -MD -MF "${program}.d" -I "${PROJECT_SOURCE_DIR}" ${arg_DEFINES}
            ${arg_SOURCES} -o "${program}" -lgtest_main -lgtest -pthread ${arg_LIBRARIES}
    DEPENDS ${arg_SOURCES} ${arg_DEPENDS}
    DEPFILE "${program}.d"
    COMMENT "Building ${program} for the host"
    VERBATIM)
endfunction()
