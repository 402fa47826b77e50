#pragma once

#include "solver/row_kernels.h"

// The x86 kernel sets (row_kernels_x86.cpp), for the table in
// row_kernels.cpp. Built only for x86 processors.

// Whether this processor runs the set; false for a set that is not an x86 one.
bool x86KernelSetAvailable(KernelSet set);

// The kernels of an x86 set, or nullptr for a set that is not an x86 one.
const RowKernels* x86Kernels(KernelSet set);

// The Avx2Fma set (row_kernels_x86_fma.cpp).
extern const RowKernels avx2FmaKernels;
