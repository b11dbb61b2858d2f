// libFuzzer entry points of the convex clipper target (fuzz/target_clip.h).
#include "target_clip.h"

FUZZ_ENTRY_POINTS(startClipTarget, runClipTarget)
