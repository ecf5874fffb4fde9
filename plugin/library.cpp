// The shared library itself adds nothing: its exports come from morvane_core,
// linked in whole.  Load and unload need no work of ours.
#include "plugin/exports.h"
