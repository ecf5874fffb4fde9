// The shared library itself adds nothing: its exports come from quenrith_core,
// linked in whole.  Load and unload need no work of ours.
#include "distance/distance.h"
