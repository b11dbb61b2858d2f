// libFuzzer entry points of the texture writer target (fuzz/target_texwriters.h).
#include "target_texwriters.h"

FUZZ_ENTRY_POINTS(startTexwritersTarget, runTexwritersTarget)
