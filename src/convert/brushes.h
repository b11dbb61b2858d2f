#pragma once
// Brush building: the conversion's entry point and the wall and mask builders.
#include <cstdint>
#include <vector>

struct SectorMap;
struct Area;

// Puts the player start into the open (placeStartsInOpen), then runs the floor, ceiling, wall
// and mask passes and lights the sectors' brushes (lightSectors); each skip argument non-zero
// leaves that pass out. `sectorSkip` has one entry per sector, 0 at the start (it is grown to
// numSectors when shorter); a sector whose floor or ceiling fails is set to 1 and left out of
// later passes. The floor and ceiling passes each append numSectors areas (sector i's at the
// pass's first slot + i, empty when it failed or was skipped); the wall and mask passes append
// one area per sector or mask that yields brushes; each mask's area belongs to a brush entity of
// its own, appended to the map's entities (func_illusionary for a passable mask, else
// func_wall), with the `_minlight` of the sectors it stands between (maskBrightness). Each pass
// logs the brushes it added. When clipping a sector fails, the pieces of its slot that are not
// convex are emptied.
void convertMap(SectorMap& map, std::vector<int16_t>& sectorSkip, int skipWalls, int skipFloors,
                int skipCeilings, int skipMasks);

// Adds to `area` one slab per one-sided wall of `sector`, gSettings.wallThickness thick, outside
// the sector, its ends mitred against the neighbouring solid walls (found around the corner
// through two-sided walls); flat untextured planes from the sector's highest ceiling point to its
// lowest floor point. Only the wall's own edge carries its main surface. False, and no shape, for
// a bad index, a sector without height, or no one-sided wall; slabs that would not be convex are
// left out.
bool buildWallBrushes(const SectorMap& map, int sector, Area& area);

// Adds to `area` the mask's slab: the mask's segment and the same segment moved wallThickness to
// one side, between zTop and zBottom; the mask's edge carries the surface of the side it faces,
// the far edge the other's; area.sector is -1. The slab of a plain mask (no entity, no thickness
// of its own) goes to its right unless the masks meeting it at its ends leave the wider wedge on
// its left; it is mitred where a wedge remains on its side and thinned before a mask alongside.
// False for a bad index, a mask without an opening (zTop >= zBottom in the model's downward
// heights), or a mask of zero length.
bool buildMaskBrush(const SectorMap& map, int mask, Area& area);

// The one-sided wall that ends where `wall` starts (or, following, starts where it ends), walking
// around that corner through the walls of neighbouring sectors; -1 when there is none, when a
// link points outside the walls, or when the walk goes round more than numWalls times.
int precedingSolidWall(const SectorMap& map, int wall);
int followingSolidWall(const SectorMap& map, int wall);
