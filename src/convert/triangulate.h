#pragma once
// The fallback cut of a sector into convex pieces, for outlines that hole merging or convex
// clipping cannot handle (holes sharing edges with the outline or with each other, outlines
// touching themselves): the loops' edges are split where a corner of another loop lies on them,
// edges that meet running opposite ways cancel, the rest are walked into fresh loops, each hole
// is bridged into the outline around it, the result is cut into triangles by ear clipping, and
// the triangles are merged back into convex pieces wherever the union stays convex.
#include <vector>

#include "support/area.h"

// `loops`: the sector's loops as shapes, outlines with the interior left of their edges, holes
// the other way (as loopPolygon gives them). Returns convex pieces (interior left of every
// edge) that together cover the loops' region exactly; every edge on the sector's boundary keeps
// the side surface of the loop edge it lies on, inner edges have none. Empty when the region
// has no area; pieces of a part that could not be cut are missing (false is then returned in
// `complete` when given).
std::vector<Shape> convexPieces(const std::vector<Shape>& loops, bool* complete = nullptr);
