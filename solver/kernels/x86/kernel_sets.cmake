# The x86 kernel sets, each chosen at run time by what the processor has.
nalvex_kernel_set(sse2KernelSet solver/kernels/x86/sse2.cpp)
nalvex_kernel_set(avx2KernelSet solver/kernels/x86/avx2.cpp)
nalvex_kernel_set(avx2FmaKernelSet solver/kernels/x86/avx2_fma.cpp)
