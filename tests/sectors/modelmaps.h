#pragma once
// Small SectorMap builders for the sector tests: sectors made of loops of points, walls stored
// loop after loop with pt2 closing each loop, links absent.
#include <utility>
#include <vector>

#include "sectors/sectormap.h"

using ModelLoop = std::vector<std::pair<int, int>>;

// Appends walls for `loop` to the map (pt2 to the next point, the last back to the first) and
// adds them to the last sector. Returns the first new wall's index.
inline int addModelLoop(SectorMap& map, const ModelLoop& loop) {
    const int base = int(map.walls.size());
    for (size_t i = 0; i < loop.size(); ++i) {
        Wall w;
        w.x = loop[i].first;
        w.y = loop[i].second;
        w.pt2 = int16_t(base + int((i + 1) % loop.size()));
        map.walls.push_back(w);
    }
    map.numWalls = int32_t(map.walls.size());
    if (!map.sectors.empty()) map.sectors.back().wallNum = int16_t(map.sectors.back().wallNum + int(loop.size()));
    return base;
}

// Appends a sector made of `loops` with the given heights. Returns its index.
inline int addModelSector(SectorMap& map, const std::vector<ModelLoop>& loops, int ceilingZ = -64,
                          int floorZ = 0) {
    Sector s;
    s.wallPtr = int16_t(map.walls.size());
    s.wallNum = 0;
    s.ceiling.z = ceilingZ;
    s.floor.z = floorZ;
    map.sectors.push_back(s);
    map.numSectors = int32_t(map.sectors.size());
    for (const ModelLoop& l : loops) addModelLoop(map, l);
    return map.numSectors - 1;
}

// An axis-aligned square from (x, y) with side `size`: outer (positive area) or reversed (hole).
inline ModelLoop squareLoop(int x, int y, int size, bool outer = true) {
    ModelLoop l = {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};
    if (!outer) l = {{x, y}, {x, y + size}, {x + size, y + size}, {x + size, y}};
    return l;
}
