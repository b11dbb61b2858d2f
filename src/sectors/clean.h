#pragma once
// Sector clean-up: rebuilds a bridged, scaled map so that every sector is one outer loop followed
// by its holes, and links walls that face each other.
struct SectorMap;

void bridgeClean(SectorMap& map);

// Width and height of the bounding box of the sector's wall start points. Nothing is written for
// a sector of fewer than 2 walls or an index outside the array.
void sectorSize(const SectorMap& map, int sector, double& width, double& height);

// Links walls with reversed end points; mode 1 only across an open height range, mode 0 always.
void linkOppositeWalls(SectorMap& map, int mode);
