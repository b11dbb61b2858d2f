// libFuzzer entry points of the Doom and Hexen level whole-pipeline target
// (fuzz/target_convertdoom.h).
#include "target_convertdoom.h"

FUZZ_ENTRY_POINTS(startConvertdoomTarget, runConvertdoomTarget)
