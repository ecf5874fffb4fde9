// Vector row routines.  Each serves only the calls it can draw exactly as
// the scalar routine does and says so by returning null for the others.
#pragma once

#include "kernels/row_routines.h"

namespace morvane {

// SSE2 routines at opacities up to full strength for 4-byte pixels whose
// three channels are whole bytes (any three of the four byte positions) and
// for 2-byte pixels with 5- and 6-bit channels (5-6-5, 5-5-5, any order).
// Null where none applies, or when the build has no SSE2.
RowRoutine sse2_row_routine(BlendMode mode, bool masked, PixelSize size, const RowParams &params);

}  // namespace morvane
