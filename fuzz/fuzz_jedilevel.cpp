// libFuzzer target: arbitrary bytes read as a Jedi LEV text. Any crash, sanitizer report, hang or
// runaway allocation is a finding, and so is a record that breaks the reader's contract: on
// success every array holds its count; on failure the record is empty.
#include <cstdint>
#include <string>
#include <vector>

#include "quietlog.h"
#include "maps/jedilevel.h"
#include "support/memreader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzStartQuiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzQuietRun();
    MemReader reader;
    memSet(reader, std::vector<uint8_t>(data, data + size), "fuzz.lev");
    JediLevel level;
    if (readJediLevel(reader, level) == 0) {
        if (level.version != "2.1" || level.sectors.size() != level.numSectors) __builtin_trap();
        for (const JediSector& s : level.sectors)
            if (s.vertices.size() != s.numVertices || s.walls.size() != s.numWalls)
                __builtin_trap();
    } else if (!level.sectors.empty() || level.numSectors != 0 || level.textures.count != 0 ||
               !level.version.empty()) {
        __builtin_trap();
    }
    return 0;
}
