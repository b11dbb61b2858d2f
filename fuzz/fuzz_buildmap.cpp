// libFuzzer entry points of the Build and Monolith map reader target (fuzz/target_buildmap.h).
#include "target_buildmap.h"

FUZZ_ENTRY_POINTS(startBuildmapTarget, runBuildmapTarget)
