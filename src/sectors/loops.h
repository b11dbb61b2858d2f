#pragma once
// Loop analysis: walks one sector's walls into closed loops, measures and orients them, brings
// each to a canonical first wall and orders outer loops before the holes inside them.
#include <cstdint>
#include <vector>

#include "support/area.h"

struct SectorMap;

struct Loop {
    std::vector<uint16_t> walls;  // wall indices in walking order
    uint16_t numWalls = 0;
    double range[4] = {0, 0, 0, 0};  // min x, min y, max x, max y of the start points
    bool isOuter = false;
    bool placed = false;
};

struct SectorLoops {
    std::vector<Loop> loops;      // in the order the walk found them
    std::vector<uint16_t> order;  // loop indices: each outer loop followed by its holes
    int32_t numLoops = 0;
    int32_t numOuter = 0;
    int32_t numLeftOut = 0;
    int32_t numWalls = 0;         // walls of the loops with at least 3 walls
    int32_t pivot[4] = {0, 0, 0, 0};
};

// The whole analysis of sector s (empty record when the sector is discarded).
SectorLoops setSectorLoops(const SectorMap& map, int sector);

// Walks sector s's walls into loops (fills loops, numLoops and pivot). A pt2 that leaves the
// sector's wall range, or comes back to a wall already walked other than the loop's first, ends
// that loop unclosed, with a warning naming the sector and the wall; the walk goes on with the
// wall stored after the loop, or the first wall not yet walked. Each wall is walked once.
void loopIsolate(const SectorMap& map, int sector, SectorLoops& record);

// One vertex per wall of the loop, in loop order: the wall's start point and, as side surface,
// the surface of the wall on the other side (mode 0 floors: its lower, mode 1 ceilings: its
// main), or no texture for a one-sided wall.
std::vector<Vertex> loopPolygon(const SectorMap& map, const Loop& loop, int mode);

// Frees every loop, the order, and zeroes the counts and the pivot.
void loopsClear(SectorLoops& record);
