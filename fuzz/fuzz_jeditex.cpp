// libFuzzer entry points of the Jedi BM reader target (fuzz/target_jeditex.h).
#include "target_jeditex.h"

FUZZ_ENTRY_POINTS(startJeditexTarget, runJeditexTarget)
