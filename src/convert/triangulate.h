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
// The work is bounded (a part whose cut would take more is left out), so that an outline of
// thousands of corners ends in about a second.
std::vector<Shape> convexPieces(const std::vector<Shape>& loops, bool* complete = nullptr);

// The last step of convexPieces: pieces (triangles) joined across their shared edges wherever
// the union stays convex at both ends of the joint, the first piece and edge in order first and
// the scan starting again after each join; the union takes the first piece's place.
void mergeConvexPieces(std::vector<Shape>& pieces);
