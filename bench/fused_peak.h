#pragma once

// How many fused multiply-add lane operations per second one core sustains
// (both fused pipes, four lanes each), measured by independent chains; 0
// when the processor lacks FMA. The floor of the division without the
// divider is this rate over four operations per element step.
double measureFusedPeak(double seconds);

// The same rate summed over `threads` threads that run the chains at once,
// one per processor of the process: what all the cores sustain together,
// which may be less than `threads` times one core's (a lower clock under
// load, or processors that share a core). oneCore, measureFusedPeak's
// rate, sizes the work so that it lasts about `seconds`. 0 without FMA.
double measureFusedPeakOnAllCores(int threads, double oneCore, double seconds);
