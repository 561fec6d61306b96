#pragma once

// Clears the upper halves of the vector registers where the processor has
// them, before a run of maths-library calls. The seeded string hash of the
// Qt library leaves them dirty in every thread that fills a hash, and then
// every plain SSE instruction of the maths library waits on them (sinh, atan
// and nearbyint run about ten times slower). Safe at a call boundary: no
// vector register carries a value across it. Parallel loops call it at the
// start of each chunk, since each worker thread has its own registers.
void ClearUpperVectorState();
