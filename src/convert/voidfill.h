#pragma once
// Filling the void: solid world brushes over the plan outside every sector, within the level's
// box, so that the map compiler's clipping hulls find little empty space outside the level to
// carve before they fill it. No filler face can be seen: the boxes lie outside every sector's
// plan, at least 16 units from its walls (so that none shares a plane with a wall's face or a
// slab's), and the caps past every floor and ceiling brush.
#include <cstdint>
#include <vector>

struct SectorMap;

// Appends one area of boxes (no sector, the world's) from 16 units under the level's highest to
// 16 over its lowest flat plane of a world brush (the ceiling and floor brushes' backs): the plan
// is cut into square cells, the cells no wall comes within 16 units of are grouped into regions
// crossed by no wall, the regions that lie outside every sector (converted or not) are kept, and
// their cells are joined into as few boxes as a greedy scan finds. A box that overlaps a
// converted sector's floor pieces between that sector's heights is left out. Two more areas cap
// the other cells, 16 units thick, under the lowest and over the highest flat plane. `firstFloor` is the first area of the floor
// pass (-1 when skipped: nothing is added). Returns the number of brushes added; 0 for a map
// whose walls are too long or far apart to mark within the work bound.
int fillVoid(SectorMap& map, const std::vector<int16_t>& sectorSkip, int firstFloor);
