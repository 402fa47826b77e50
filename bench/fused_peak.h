#pragma once

// How many fused multiply-add lane operations per second one core sustains
// (both fused pipes, four lanes each), measured by independent chains; 0
// when the processor lacks FMA. The floor of the division without the
// divider is this rate over four operations per element step.
double measureFusedPeak(double seconds);
