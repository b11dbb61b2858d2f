#pragma once
// Fuzz target: arbitrary bytes read as a Jedi LEV text. Any crash, sanitizer report, hang or
// runaway allocation is a finding, and so is a record that breaks the reader's contract: on
// success every array holds its count; on failure the record is empty. A level read whole goes
// through the bridge, whose map must keep the model's invariants; its masks lie on finite lines.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bridgecheck.h"
#include "target.h"
#include "maps/jedilevel.h"
#include "sectors/jedibridge.h"
#include "support/memreader.h"

inline void startJedilevelTarget() { fuzzStartQuiet(); }

inline int runJedilevelTarget(const uint8_t* data, size_t size) {
    fuzzQuietRun();
    MemReader reader;
    memSet(reader, std::vector<uint8_t>(data, data + size), "fuzz.lev");
    JediLevel level;
    if (readJediLevel(reader, level) == 0) {
        if (level.version != "2.1" || level.sectors.size() != level.numSectors)
            return fuzzFinding("a read level that breaks the version or its sector count");
        for (const JediSector& s : level.sectors)
            if (s.vertices.size() != s.numVertices || s.walls.size() != s.numWalls)
                return fuzzFinding("a sector count that differs from its array");
        // The bridge, the wall linking and the solver on whatever the level holds.
        SectorMap map;
        bridgeJediLevel(level, map);
        if (!bridgedMapKeepsInvariants(map) || map.numEntities != 0)
            return fuzzFinding("a bridged map that breaks the model");
        // Masks (adjoined walls that show their middle texture) lie on finite lines and belong to
        // no entity: the bridge makes none.
        for (const Mask& m : map.masks)
            if (!std::isfinite(m.x1) || !std::isfinite(m.y1) || !std::isfinite(m.x2) || !std::isfinite(m.y2) ||
                m.entity != -1)
                return fuzzFinding("a mask off the level's walls");
    } else if (!level.sectors.empty() || level.numSectors != 0 || level.textures.count != 0 ||
               !level.version.empty()) {
        return fuzzFinding("a failed read that left records behind");
    }
    return 0;
}
