// libFuzzer target: arbitrary bytes read as a Jedi LEV text. Any crash, sanitizer report, hang or
// runaway allocation is a finding, and so is a record that breaks the reader's contract: on
// success every array holds its count; on failure the record is empty. A level read whole goes
// through the bridge, whose map must keep the model's invariants.
#include <cstdint>
#include <string>
#include <vector>

#include "quietlog.h"
#include "maps/jedilevel.h"
#include "sectors/jedibridge.h"
#include "sectors/sectormap.h"
#include "support/memreader.h"

namespace {

// The bridged map keeps the model's invariants: every sector's walls lie in the wall array and
// every pt2 stays inside its own sector.
void checkMap(const SectorMap& map) {
    if (map.sectors.size() != size_t(map.numSectors) || map.walls.size() != size_t(map.numWalls) ||
        map.numEntities != 0 || map.numMasks != 0)
        __builtin_trap();
    if (map.numWalls > 32767) return;  // loadMap refuses such a map before anything walks it
    for (const Sector& s : map.sectors) {
        if (s.wallPtr < 0 || s.wallNum < 3 || s.wallPtr + s.wallNum > map.numWalls) __builtin_trap();
        for (int k = s.wallPtr; k < s.wallPtr + s.wallNum; ++k) {
            const int p = map.walls[size_t(k)].pt2;
            if (p < s.wallPtr || p >= s.wallPtr + s.wallNum) __builtin_trap();
        }
    }
}

}  // namespace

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
        // The bridge, the wall linking and the solver on whatever the level holds.
        SectorMap map;
        bridgeJediLevel(level, map);
        checkMap(map);
    } else if (!level.sectors.empty() || level.numSectors != 0 || level.textures.count != 0 ||
               !level.version.empty()) {
        __builtin_trap();
    }
    return 0;
}
