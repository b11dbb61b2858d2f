// libFuzzer entry points of the archive reader target (fuzz/target_archives.h).
#include "target_archives.h"

FUZZ_ENTRY_POINTS(startArchivesTarget, runArchivesTarget)
