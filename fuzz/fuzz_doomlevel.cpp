// libFuzzer entry points of the Doom level reader target (fuzz/target_doomlevel.h).
#include "target_doomlevel.h"

FUZZ_ENTRY_POINTS(startDoomlevelTarget, runDoomlevelTarget)
