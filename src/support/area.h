#pragma once
// The conversion's output: areas, each a stack of convex brushes (shapes) that share one top and
// one bottom plane. The map owns its areas, an area its shapes, a shape its vertices.
#include <cstdint>
#include <vector>

#include "support/vec.h"

// Texture placement on one face. The default is "no texture": scale 1/1, offset 0/0, rotation 0,
// texture -1 (written as "caulk").
struct Surface {
    double scaleX = 1.0;
    double scaleY = 1.0;
    double offsetX = 0.0;
    double offsetY = 0.0;
    double rotation = 0.0;
    int32_t texture = -1;  // byte offset of the name in SectorMap::names, -1 = none
};

// One corner of a shape; `side` textures the edge from this corner to the next.
struct Vertex {
    Point2 pos;
    Surface side;
};

// An outline in the x/y plane. Interior left of every edge (in model axes, before the axis flip).
// A shape with fewer than 3 vertices is empty and skipped everywhere.
struct Shape {
    std::vector<Vertex> vertices;
};

// One of the two non-vertical planes of an area: three points in the order the writer lists them.
struct AreaPlane {
    Point3 pts[3];
    Surface surf;
};

struct Area {
    std::vector<Shape> shapes;
    AreaPlane top;     // the plane with the smaller heights in model (z-down) axes
    AreaPlane bottom;
    int sector = -1;   // source sector; -1 for areas that have none (masks)
};

// The test cleanShape applies to one corner: the next vertex within zeroTolerance of it, or the
// corner within collinearDistance of the line through its neighbours (straight on or folded
// back). The clipper asks it for the two corners a split changes.
bool cornerDegenerate(Point2 prev, Point2 cur, Point2 next);

// Removes degenerate corners (see cornerDegenerate), handing a removed corner's side surface to
// the vertex before the gap when that one has none; then puts the first vertex with the smallest
// y first. False, with the shape emptied, when fewer than 3 vertices remain.
bool cleanShape(Shape& shape);

// Smallest and largest x and y of the vertices: box = (min x, min y, max x, max y), size =
// (width, height). Either may be null; nothing is written for fewer than 2 vertices.
void shapeBounds(const Shape& shape, Box2* box, Point2* size);

// True when the shape runs the wrong way (interior right of its edges). Cleans the shape first;
// an empty shape gives false.
bool isCounterClockwise(Shape& shape);

// Appends a shape with exactly these vertices, in this order.
void addShape(Area& area, std::vector<Vertex> vertices);
