// libFuzzer entry points of the Doom picture reader target (fuzz/target_doomtex.h).
#include "target_doomtex.h"

FUZZ_ENTRY_POINTS(startDoomtexTarget, runDoomtexTarget)
