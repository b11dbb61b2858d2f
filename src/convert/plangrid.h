#pragma once
// A uniform grid of square cells over a plan box, holding the corners and edges of the shapes
// being cut, so that a search near one corner looks only at what lies near it. Points sit in the
// cell that holds them, segments in every cell they pass through; both are thickened by a slack
// far above rounding error, so a segment that a test finds crossing another shares a cell with
// it. Positions outside the box count as lying in the border cells.
#include <vector>

#include "support/vec.h"

struct PlanGrid {
    double x0 = 0.0, y0 = 0.0;  // the box's lowest corner
    double cell = 1.0;          // side of a cell
    double slack = 0.0;         // how far points and segments are thickened
    int cols = 1, rows = 1;
    std::vector<std::vector<int>> points;  // per cell (row-major): point ids
    // Per cell: edge ids with the version they had when they were added. An edge whose version
    // has moved on since is stale and skipped by whoever reads the cell.
    std::vector<std::vector<std::pair<int, int>>> edges;
};

// Sizes the grid for about `count` items over `box` and empties it.
void gridInit(PlanGrid& grid, Box2 box, int count);
int gridColumn(const PlanGrid& grid, double x);
int gridRow(const PlanGrid& grid, double y);
void gridAddPoint(PlanGrid& grid, Point2 p, int id);
void gridAddEdge(PlanGrid& grid, Point2 a, Point2 b, int id, int version);
// The cells (row-major indices) that the segment a-b, thickened by the slack, passes through, each
// once.
void gridSegmentCells(const PlanGrid& grid, Point2 a, Point2 b, std::vector<int>& cells);
