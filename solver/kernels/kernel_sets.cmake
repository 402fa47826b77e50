# The kernel sets of this build. nalvex_kernel_set(IDENTIFIER SOURCE) adds
# the set that SOURCE defines as IDENTIFIER (NALVEX_DEFINE_KERNEL_SET) to the
# solver and to the registry's table; each processor family's folder has a
# kernel_sets.cmake of its own that registers that family's sets, so a new
# set is its source file and one line there.
set(NALVEX_KERNEL_SETS "")
function(nalvex_kernel_set identifier source)
  target_sources(nalvex_solver PRIVATE ${source})
  set(NALVEX_KERNEL_SETS "${NALVEX_KERNEL_SETS}NALVEX_KERNEL_SET(${identifier})\n" PARENT_SCOPE)
endfunction()

# The sets every processor runs.
nalvex_kernel_set(portableKernelSet solver/kernels/portable.cpp)
nalvex_kernel_set(vectorKernelSet solver/kernels/vector.cpp)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|x86|i[3-6]86)$")
  include(${CMAKE_CURRENT_LIST_DIR}/x86/kernel_sets.cmake)
endif()

# The registry's table (kernel_registry.cpp includes it); rewritten only
# when the list changes.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/solver/kernels/kernel_set_list.h
     CONTENT "// Written by the build (solver/kernels/kernel_sets.cmake): the kernel sets of this build.\n${NALVEX_KERNEL_SETS}")
target_include_directories(nalvex_solver PRIVATE ${PROJECT_BINARY_DIR}/generated)
