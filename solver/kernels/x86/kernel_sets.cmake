# The x86 kernel sets, each chosen at run time by what the processor has.
# SSE2, which every x86-64 processor has (and the 32-bit build asks for),
# is what the Vector set compiles to here.
if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|x86|i[3-6]86)$")
  return()
endif()
nalvex_kernel_set(avx2KernelSet solver/kernels/x86/avx2.cpp)
nalvex_kernel_set(avx2FmaKernelSet solver/kernels/x86/avx2_fma.cpp)
nalvex_kernel_set(avx512FmaKernelSet solver/kernels/x86/avx512_fma.cpp)
# Run by the tests alone: the eight-lane set's logic on any processor with AVX2 and FMA.
nalvex_test_kernel_set(avx2FmaPairsKernelSet solver/kernels/x86/avx2_fma_pairs.cpp)
