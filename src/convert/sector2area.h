#pragma once
// Sector to area: merges a sector's holes into its outline through zero-width channels and
// computes the floor or ceiling planes.
#include <cstdint>
#include <vector>

#include "support/area.h"
#include "support/vec.h"

struct SectorMap;
struct PlanIndex;

// 0 success; 1 a hole cannot be merged; -1 too few walls. mode 0 floor, 1 ceiling.
// The area is filled only on success. `index` (planIndex of the map) spares buildAreaPlanes
// measuring every sector again; without it they are measured on the spot.
[[nodiscard]] int sector2Area(const SectorMap& map, int sector, Area& area, int mode,
                              const PlanIndex* index = nullptr);

// The fallback for a sector that sector2Area or areaClip cannot cut (holes sharing edges with
// the outline or each other, an outline touching itself): the area becomes the convex pieces of
// convexPieces (triangulate.h) with the planes and surfaces sector2Area gives. Returns the
// number of pieces (0: the sector has no area, the area is left empty); `complete` is false
// when part of the sector could not be cut.
int sectorAreaPieces(const SectorMap& map, int sector, Area& area, int mode, bool& complete,
                     const PlanIndex* index = nullptr);

// The last resort for a sector that neither sector2Area nor sectorAreaPieces cuts whole: its
// region (inside an odd number of its loops) cut by vertical lines through every corner and
// every crossing of two edges into trapezoids, each convex, that together cover it exactly.
// Edges on the sector's boundary keep their side surfaces. Returns the number of pieces (0: no
// area, or an outline of more than 1024 edges or more than four breaks per edge, which is not
// cut).
int sectorTrapezoids(const SectorMap& map, int sector, Area& area, int mode, const PlanIndex* index = nullptr);

// Index of the edge of polygons[0] that a ray from vertex `vertex` of polygons[loop] in
// `direction` meets first, or -1.
int visibleWall(int loop, int vertex, const std::vector<Shape>& polygons, Point2 direction);

// Index of the vertex of polygons[0] to which a channel from vertex `vertex` of polygons[loop]
// can run without crossing an edge of polygons[0 .. loopCount-1], or -1. When `work` is given,
// the corners and edges looked at are added to it.
int visiblePoint(int loop, int vertex, const std::vector<Shape>& polygons, int loopCount, int wall,
                 int64_t* work = nullptr);

struct HeightRange {
    int ceilMin = 0, ceilMax = 0, floorMin = 0, floorMax = 0;
    bool valid = false;  // false for a sector index outside the map
};
HeightRange sectorHeightRange(const SectorMap& map, int sector);

// p lies inside sector s's walls (odd crossings) and on none of them; false for a sector
// outside the map.
bool insideSector(const SectorMap& map, int sector, Point2 p);

// Every sector's box of wall starts and height range, measured once for a whole map, and the
// map's extremes: `lowest` the largest floorMax and `highest` the smallest ceilMin of its sectors
// (valid false when the map has none).
struct PlanIndex {
    std::vector<Box2> boxes;
    std::vector<HeightRange> ranges;
    int lowest = 0, highest = 0;
    bool extremes = false;
};
PlanIndex planIndex(const SectorMap& map);

// Fills the area's top and bottom for the sector's floor (mode 0) or ceiling (mode 1): the surface
// plane through the pivot and the first wall start off its line, the back plane 16 height units
// past the extreme of the sector and its neighbours. A pivot of one point (collapsed by scaling)
// is completed by the first other wall start and gives a level surface. When every start looks in
// line with the pivot, the one farthest off its line is the third point; a plane whose middle
// point makes an all but flat corner has its points rotated so the widest corner is in the middle.
// A sloped surface takes instead a far point on the pivot's normal with its exact height. Where
// another sector lies wholly under the floor (over the ceiling) in an overlapping plan, the back
// plane stops at that sector's ceiling (floor), at least one unit from the surface.
void buildAreaPlanes(const SectorMap& map, int sector, Area& area, int mode,
                     const PlanIndex* index = nullptr);

// The area's two flat planes at heights zTop and zBottom (model axes), both without texture.
void setFlatPlanes(Area& area, double zTop, double zBottom);
