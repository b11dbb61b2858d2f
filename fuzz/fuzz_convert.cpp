// libFuzzer entry points of the Build map whole-pipeline target (fuzz/target_convert.h).
#include "target_convert.h"

FUZZ_ENTRY_POINTS(startConvertTarget, runConvertTarget)
