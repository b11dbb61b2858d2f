#pragma once
// Fuzz target: arbitrary bytes read as a Build or Monolith map file. Any crash or sanitizer
// report is a finding, and so is a record that breaks the reader's contract: on success the
// arrays hold exactly the counts, within their limits; on failure the record is empty.
#include <cstdint>
#include <string>
#include <vector>

#include "target.h"
#include "maps/buildmap.h"
#include "support/memreader.h"

inline void startBuildmapTarget() { fuzzStartQuiet(); }

inline int runBuildmapTarget(const uint8_t* data, size_t size) {
    fuzzQuietRun();
    MemReader reader;
    memSet(reader, std::vector<uint8_t>(data, data + size), "fuzz.map");
    BuildMap map;
    if (readBuildMap(reader, map) == 0) {
        // Versions 8 and 9 (the later editors' formats) allow larger maps than 3 to 7.
        const bool later = map.version >= 8;
        const int maxSectors = later ? 4096 : 1024, maxWalls = later ? 16384 : 8192,
                  maxSprites = later ? 16384 : 4096;
        if (map.numSectors < 1 || map.numSectors > maxSectors || map.numWalls < 1 ||
            map.numWalls > maxWalls || map.numSprites < 0 || map.numSprites > maxSprites)
            return fuzzFinding("a count beyond its limit");
        if (map.sectors.size() != size_t(map.numSectors) ||
            map.walls.size() != size_t(map.numWalls) ||
            map.sprites.size() != size_t(map.numSprites))
            return fuzzFinding("a count that differs from its array");
    } else if (!map.sectors.empty() || !map.walls.empty() || !map.sprites.empty() ||
               map.numSectors != 0 || map.version != 0) {
        return fuzzFinding("a failed read that left records behind");
    }
    return 0;
}
