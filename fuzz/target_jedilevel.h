#pragma once
// Fuzz target: arbitrary bytes read as a Jedi LEV text. Any crash, sanitizer report, hang or
// runaway allocation is a finding, and so is a record that breaks the reader's contract: on
// success every array holds its count; on failure the record is empty.
#include <cstdint>
#include <string>
#include <vector>

#include "target.h"
#include "maps/jedilevel.h"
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
    } else if (!level.sectors.empty() || level.numSectors != 0 || level.textures.count != 0 ||
               !level.version.empty()) {
        return fuzzFinding("a failed read that left records behind");
    }
    return 0;
}
