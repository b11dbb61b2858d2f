// libFuzzer entry points of the Jedi LEV reader target (fuzz/target_jedilevel.h).
#include "target_jedilevel.h"

FUZZ_ENTRY_POINTS(startJedilevelTarget, runJedilevelTarget)
