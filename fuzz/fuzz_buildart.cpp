// libFuzzer entry points of the Build tile file target (fuzz/target_buildart.h).
#include "target_buildart.h"

FUZZ_ENTRY_POINTS(startBuildartTarget, runBuildartTarget)
