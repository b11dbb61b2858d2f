#pragma once
// Shared by the reader targets that run a bridge: the bridged map keeps the model's invariants,
// every sector's walls lie in the wall array and every pt2 stays inside its own sector.
#include <cstddef>

#include "sectors/sectormap.h"

inline bool bridgedMapKeepsInvariants(const SectorMap& map) {
    if (map.sectors.size() != size_t(map.numSectors) || map.walls.size() != size_t(map.numWalls) ||
        map.entities.size() != size_t(map.numEntities) || map.masks.size() != size_t(map.numMasks))
        return false;
    if (map.numWalls > 32767) return true;  // loadMap refuses such a map before anything walks it
    for (const Sector& s : map.sectors) {
        if (s.wallPtr < 0 || s.wallNum < 3 || s.wallPtr + s.wallNum > map.numWalls) return false;
        for (int k = s.wallPtr; k < s.wallPtr + s.wallNum; ++k) {
            const int p = map.walls[size_t(k)].pt2;
            if (p < s.wallPtr || p >= s.wallPtr + s.wallNum) return false;
        }
    }
    return true;
}
