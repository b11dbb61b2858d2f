// libFuzzer entry points of the palette target (fuzz/target_palette.h).
#include "target_palette.h"

FUZZ_ENTRY_POINTS(startPaletteTarget, runPaletteTarget)
