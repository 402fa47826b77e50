# The kernel sets of this build. nalvex_kernel_set(IDENTIFIER SOURCE) adds
# the set that SOURCE defines as IDENTIFIER (NALVEX_DEFINE_KERNEL_SET) to the
# solver and to the registry's table; nalvex_test_kernel_set(IDENTIFIER
# SOURCE) adds a set that only the tests run to a table of their own
# (nalvex_test_kernel_sets, below). Each processor family's folder has a
# kernel_sets.cmake of its own, which decides whether its sets apply to the
# processor this build is for and registers them, so a new set is its
# source file and one line there, and a new family a folder.
set(NALVEX_KERNEL_SETS "")
set(NALVEX_TEST_KERNEL_SETS "")
set(NALVEX_TEST_KERNEL_SOURCES "")
function(nalvex_kernel_set identifier source)
  target_sources(nalvex_solver PRIVATE ${source})
  set(NALVEX_KERNEL_SETS "${NALVEX_KERNEL_SETS}NALVEX_KERNEL_SET(${identifier})\n" PARENT_SCOPE)
endfunction()
function(nalvex_test_kernel_set identifier source)
  set(NALVEX_TEST_KERNEL_SETS "${NALVEX_TEST_KERNEL_SETS}NALVEX_KERNEL_SET(${identifier})\n" PARENT_SCOPE)
  set(NALVEX_TEST_KERNEL_SOURCES ${NALVEX_TEST_KERNEL_SOURCES} ${PROJECT_SOURCE_DIR}/${source} PARENT_SCOPE)
endfunction()

# The sets every processor runs.
nalvex_kernel_set(portableKernelSet solver/kernels/portable.cpp)
nalvex_kernel_set(vectorKernelSet solver/kernels/vector.cpp)

file(GLOB families CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*/kernel_sets.cmake)
foreach(family IN LISTS families)
  include(${family})
endforeach()

# The registry's tables (kernel_registry.cpp includes the first, the tests
# the second); rewritten only when a list changes.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/solver/kernels/kernel_set_list.h
     CONTENT "// Written by the build (solver/kernels/kernel_sets.cmake): the kernel sets of this build.\n${NALVEX_KERNEL_SETS}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/solver/kernels/test_kernel_set_list.h
     CONTENT "// Written by the build (solver/kernels/kernel_sets.cmake): the kernel sets only the tests run.\n${NALVEX_TEST_KERNEL_SETS}")
target_include_directories(nalvex_solver PRIVATE ${PROJECT_BINARY_DIR}/generated)

# The sets only the tests and the solver fuzzer run, with their table
# (tests/test_kernel_sets.cpp): a library built only for what links it.
add_library(nalvex_test_kernel_sets STATIC EXCLUDE_FROM_ALL tests/test_kernel_sets.cpp ${NALVEX_TEST_KERNEL_SOURCES})
target_link_libraries(nalvex_test_kernel_sets PUBLIC nalvex_solver)
target_include_directories(nalvex_test_kernel_sets PRIVATE ${PROJECT_BINARY_DIR}/generated)
