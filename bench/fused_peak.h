#pragma once

// How many fused multiply-add lane operations per second one core sustains
// with vectors of `lanes` doubles (both fused pipes busy), measured by
// independent chains: four lanes in AVX2 registers, eight in AVX-512 ones,
// two in NEON ones; 0 when this processor has no fused operation of that
// width. The floor of a kernel set that divides without the divider is this
// rate, at its lanes, over four operations per element step.
double measureFusedPeak(int lanes, double seconds);

// The same rate summed over `threads` threads that run the chains at once,
// one per processor of the process: what all the cores sustain together,
// which may be less than `threads` times one core's (a lower clock under
// load, or processors that share a core). oneCore, measureFusedPeak's
// rate, sizes the work so that it lasts about `seconds`. 0 where
// measureFusedPeak is.
double measureFusedPeakOnAllCores(int lanes, int threads, double oneCore, double seconds);
