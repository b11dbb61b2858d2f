#pragma once
// Fuzz target: four Doom level lumps cut from one input, read in the Doom and in the Hexen
// layout. Input: three little-endian uint16 lengths (LINEDEFS, SIDEDEFS, VERTEXES), then the
// lumps back to back, SECTORS taking the rest; lengths beyond the input are cut short. Any crash
// or sanitizer report is a finding, and so is a count that differs from its array or from the
// lump size divided by the record size. A level read whole goes through the bridge, whose map
// must keep the model's invariants.
#include <cstdint>
#include <string>
#include <vector>

#include "bridgecheck.h"
#include "target.h"
#include "maps/doomlevel.h"
#include "sectors/doombridge.h"
#include "support/memreader.h"

namespace fuzzdoomlevel {

inline bool countsMatchArrays(const DoomLevel& level) {
    return level.lineDefs.size() == size_t(level.numLineDefs) &&
           level.sideDefs.size() == size_t(level.numSideDefs) &&
           level.vertexes.size() == size_t(level.numVertexes) &&
           level.sectors.size() == size_t(level.numSectors);
}

}  // namespace fuzzdoomlevel

inline void startDoomlevelTarget() { fuzzStartQuiet(); }

inline int runDoomlevelTarget(const uint8_t* data, size_t size) {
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
        if (!fuzzdoomlevel::countsMatchArrays(level))
            return fuzzFinding("a count that differs from its array");
        if (result == 0) {
            const uint32_t lineSize = flags & 0x20 ? kHexenLineSize : kDoomLineSize;
            if (level.format != (flags & 0x20 ? 2 : 1) ||
                size_t(level.numLineDefs) != lump[0].size() / lineSize ||
                size_t(level.numSideDefs) != lump[1].size() / kDoomSideSize ||
                size_t(level.numVertexes) != lump[2].size() / kDoomVertexSize ||
                size_t(level.numSectors) != lump[3].size() / kDoomSectorSize)
                return fuzzFinding("a count that differs from its lump size");
            // The bridge, the wall linking and the solver on whatever the lumps hold.
            SectorMap map;
            bridgeStuff(level, map);
            if (!bridgedMapKeepsInvariants(map)) return fuzzFinding("a bridged map that breaks the model");
        }
        freeDoomLevel(level);
    }
    return 0;
}
