// libFuzzer entry points of the Jedi LEV whole-pipeline target (fuzz/target_convertlev.h).
#include "target_convertlev.h"

FUZZ_ENTRY_POINTS(startConvertlevTarget, runConvertlevTarget)
