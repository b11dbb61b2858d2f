// libFuzzer target: four Doom level lumps cut from one input, read in the Doom and in the Hexen
// layout. Input: three little-endian uint16 lengths (LINEDEFS, SIDEDEFS, VERTEXES), then the
// lumps back to back, SECTORS taking the rest; lengths beyond the input are cut short. Any crash
// or sanitizer report is a finding, and so is a count that differs from its array or from the
// lump size divided by the record size. A level read whole goes through the bridge, whose map
// must keep the model's invariants.
#include <cstdint>
#include <string>
#include <vector>

#include "quietlog.h"
#include "maps/doomlevel.h"
#include "sectors/doombridge.h"
#include "sectors/sectormap.h"
#include "support/memreader.h"

namespace {

void check(const DoomLevel& level) {
    if (level.lineDefs.size() != size_t(level.numLineDefs) ||
        level.sideDefs.size() != size_t(level.numSideDefs) ||
        level.vertexes.size() != size_t(level.numVertexes) ||
        level.sectors.size() != size_t(level.numSectors))
        __builtin_trap();
}

// The bridged map keeps the model's invariants: every sector's walls lie in the wall array and
// every pt2 stays inside its own sector.
void checkMap(const SectorMap& map) {
    if (map.sectors.size() != size_t(map.numSectors) || map.walls.size() != size_t(map.numWalls) ||
        map.entities.size() != size_t(map.numEntities) || map.masks.size() != size_t(map.numMasks))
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
    size_t at = 0;
    size_t length[4] = {};
    for (int i = 0; i < 3; ++i, at += 2)
        length[i] = at + 1 < size ? size_t(data[at] | (data[at + 1] << 8)) : 0;
    const char* names[4] = {"linedefs", "sidedefs", "vertexes", "sectors"};
    std::vector<uint8_t> lump[4];
    at = at < size ? at : size;
    for (int i = 0; i < 4; ++i) {
        const size_t left = size - at;
        const size_t take = i == 3 ? left : (length[i] < left ? length[i] : left);
        lump[i].assign(data + at, data + at + take);
        at += take;
    }
    for (uint8_t flags : {uint8_t{0x04}, uint8_t{0x20}}) {
        MemReader r[4];
        for (int i = 0; i < 4; ++i) memSet(r[i], lump[i], std::string("map01/") + names[i], flags);
        DoomLevel level;
        const int result = readDoomLevel(r[0], r[1], r[2], r[3], level);
        check(level);
        if (result == 0) {
            const uint32_t lineSize = flags & 0x20 ? kHexenLineSize : kDoomLineSize;
            if (level.format != (flags & 0x20 ? 2 : 1) ||
                size_t(level.numLineDefs) != lump[0].size() / lineSize ||
                size_t(level.numSideDefs) != lump[1].size() / kDoomSideSize ||
                size_t(level.numVertexes) != lump[2].size() / kDoomVertexSize ||
                size_t(level.numSectors) != lump[3].size() / kDoomSectorSize)
                __builtin_trap();
            // The bridge, the wall linking and the solver on whatever the lumps hold.
            SectorMap map;
            bridgeStuff(level, map);
            checkMap(map);
        }
        freeDoomLevel(level);
    }
    return 0;
}
