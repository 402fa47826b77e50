# The ARM64 kernel sets. Every ARM64 processor has NEON with fused
# multiply-add, so the fused set runs on all of them.
if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  return()
endif()
nalvex_kernel_set(neonFmaKernelSet solver/kernels/arm64/neon_fma.cpp)
