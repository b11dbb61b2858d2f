#pragma once
// Brush building: the conversion's entry point and the wall and mask builders.
#include <cstdint>
#include <vector>

struct SectorMap;
struct Area;

// Runs the floor, ceiling, wall and mask passes; each skip argument non-zero leaves that pass
// out. `sectorSkip` has one entry per sector, 0 at the start; a sector whose floor or ceiling
// fails is set to 1 and left out of later passes.
void convertMap(SectorMap& map, std::vector<int16_t>& sectorSkip, int skipWalls, int skipFloors,
                int skipCeilings, int skipMasks);

bool buildWallBrushes(const SectorMap& map, int sector, Area& area);
bool buildMaskBrush(const SectorMap& map, int mask, Area& area);
int precedingSolidWall(const SectorMap& map, int wall);
int followingSolidWall(const SectorMap& map, int wall);
