#include "convert/sector2area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "convert/clip.h"
#include "support/geometry.h"
#include "fixtures/geomprint.h"
#include "fixtures/logcapture.h"
#include "sectors/sectormap.h"

namespace {

using Loop2 = std::vector<std::pair<int, int>>;

// Appends a sector whose walls are `loops`, stored loop after loop, each closed through pt2.
// The first loop is the outer one; its first point and the next one form the pivot.
int addSector(SectorMap& map, const std::vector<Loop2>& loops, int ceilingZ, int floorZ) {
    Sector s;
    s.wallPtr = static_cast<int16_t>(map.walls.size());
    s.ceiling.z = ceilingZ;
    s.floor.z = floorZ;
    for (const Loop2& loop : loops) {
        const int base = static_cast<int>(map.walls.size());
        for (size_t i = 0; i < loop.size(); ++i) {
            Wall w;
            w.x = loop[i].first;
            w.y = loop[i].second;
            w.pt2 = static_cast<int16_t>(base + (i + 1) % loop.size());
            map.walls.push_back(w);
        }
    }
    s.wallNum = static_cast<int16_t>(map.walls.size() - s.wallPtr);
    if (!loops.empty() && loops[0].size() >= 2) {
        s.pivot[0] = loops[0][0].first;
        s.pivot[1] = loops[0][0].second;
        s.pivot[2] = loops[0][1].first;
        s.pivot[3] = loops[0][1].second;
    }
    map.sectors.push_back(s);
    map.numSectors = static_cast<int32_t>(map.sectors.size());
    map.numWalls = static_cast<int32_t>(map.walls.size());
    return map.numSectors - 1;
}

// Links every pair of walls with reversed end points, as the clean-up does.
void linkWalls(SectorMap& map) {
    auto sectorOf = [&](int w) {
        for (int s = 0; s < map.numSectors; ++s)
            if (w >= map.sectors[s].wallPtr && w < map.sectors[s].wallPtr + map.sectors[s].wallNum)
                return s;
        return -1;
    };
    for (int a = 0; a < map.numWalls; ++a) {
        const Wall& wa = map.walls[a];
        const Wall& ea = map.walls[wa.pt2];
        for (int b = 0; b < map.numWalls; ++b) {
            const Wall& wb = map.walls[b];
            const Wall& eb = map.walls[wb.pt2];
            if (wb.x == ea.x && wb.y == ea.y && eb.x == wa.x && eb.y == wa.y) {
                map.walls[a].nextWall = static_cast<int16_t>(b);
                map.walls[a].nextSector = static_cast<int16_t>(sectorOf(b));
            }
        }
    }
}

// Outlines start at their east-most, then north-most corner, as the clean-up leaves them.
const Loop2 room = {{100, 0}, {100, 100}, {0, 100}, {0, 0}};
const Loop2 pillarHole = {{70, 30}, {30, 30}, {30, 70}, {70, 70}};
const Loop2 pillar = {{70, 30}, {70, 70}, {30, 70}, {30, 30}};

double totalArea(const Area& area) {
    double sum = 0;
    for (const Shape& s : area.shapes) sum += shapeArea(s);
    return sum;
}

void expectConvexPieces(const Area& area, double wantArea) {
    for (size_t i = 0; i < area.shapes.size(); ++i) {
        EXPECT_TRUE(shapeIsConvex(area.shapes[i])) << "shape " << i << " " << area.shapes[i];
    }
    EXPECT_DOUBLE_EQ(totalArea(area), wantArea);
}

TEST(Sector2Area, SquareRoomWithPillarChannelsToTheNearestVisibleCorner) {
    SectorMap map;
    addSector(map, {room, pillarHole}, 0, 1024);
    addSector(map, {pillar}, -512, 2048);  // a pit with a higher ceiling
    linkWalls(map);
    for (int w = 4; w < 8; ++w) map.walls[map.walls[w].nextWall].lower.texture = 40 + w;
    map.sectors[0].floor.surface.texture = 7;

    LogCapture cap(3);
    Area area;
    ASSERT_EQ(sector2Area(map, 0, area, 0), 0);
    ASSERT_EQ(area.shapes.size(), 1u);
    EXPECT_EQ(area.sector, 0);
    // 4 + 4 + 2 vertices: the channel runs from the pillar's vertex 0 to the room's corner
    // (100, 0), inside the triangle with the east wall, and back.
    EXPECT_EQ(shapePoints(area.shapes[0]),
              (std::vector<Point2>{{100, 0}, {70, 30}, {30, 30}, {30, 70}, {70, 70}, {70, 30},
                                   {100, 0}, {100, 100}, {0, 100}, {0, 0}}));
    // Hole sides carry the pillar's lower surfaces; the channel edges those of their start.
    const std::vector<Vertex>& v = area.shapes[0].vertices;
    EXPECT_EQ(v[0].side.texture, -1);
    EXPECT_EQ(v[1].side.texture, 44);
    EXPECT_EQ(v[4].side.texture, 47);
    EXPECT_EQ(v[5].side.texture, 44);
    EXPECT_TRUE(cap.has("Connecting innerloop[1] to outerloop starting at 0"));
    EXPECT_TRUE(cap.has("Merging loop[1] to outer loop"));
    EXPECT_TRUE(cap.has("Insert      : 4 vertices"));

    // Level floor: the surface at the floor height, the back plane 16 below the deepest floor
    // of the sector and its neighbours (the pit at 2048).
    for (const Point3& p : area.top.pts) EXPECT_EQ(p.z, 1024);
    for (const Point3& p : area.bottom.pts) EXPECT_EQ(p.z, 2064);
    EXPECT_EQ(area.top.surf.texture, 7);
    EXPECT_EQ(area.bottom.surf.texture, -1);
    EXPECT_EQ(cap.errors() + cap.warnings(), 0);

    // The channel outline clips into convex pieces that cover the room minus the pillar.
    ASSERT_EQ(areaClip(area), 0);
    expectConvexPieces(area, 100 * 100 - 40 * 40);

    // Ceiling: sides from the pillar's main surfaces, back plane over the highest ceiling.
    for (int w = 4; w < 8; ++w) map.walls[map.walls[w].nextWall].main.texture = 50 + w;
    map.sectors[0].ceiling.surface.texture = 9;
    Area ceiling;
    ASSERT_EQ(sector2Area(map, 0, ceiling, 1), 0);
    EXPECT_EQ(ceiling.shapes[0].vertices[1].side.texture, 54);
    for (const Point3& p : ceiling.bottom.pts) EXPECT_EQ(p.z, 0);
    for (const Point3& p : ceiling.top.pts) EXPECT_EQ(p.z, -528);
    EXPECT_EQ(ceiling.top.surf.texture, -1);
    EXPECT_EQ(ceiling.bottom.surf.texture, 9);
}

TEST(Sector2Area, HoleOnAnOuterEdgeConnectsWithoutSearch) {
    SectorMap map;
    addSector(map, {room, {{100, 50}, {70, 30}, {70, 70}}}, 0, 1024);
    LogCapture cap(3);
    Area area;
    ASSERT_EQ(sector2Area(map, 0, area, 0), 0);
    EXPECT_TRUE(cap.has("Loop[1] in sector[0] overlaps with outerLoop"));
    EXPECT_FALSE(cap.has("[[visibleWall]]"));
    // The fold back along the east wall at (100, 0) is cleaned away.
    EXPECT_EQ(shapePoints(area.shapes[0]),
              (std::vector<Point2>{{100, 0}, {100, 50}, {70, 30}, {70, 70}, {100, 50}, {100, 100},
                                   {0, 100}, {0, 0}}));
    ASSERT_EQ(areaClip(area), 0);
    expectConvexPieces(area, 100 * 100 - 600);
}

TEST(Sector2Area, TwoHolesMergeOneAfterTheOther) {
    SectorMap map;
    const Loop2 wide = {{300, 0}, {300, 100}, {0, 100}, {0, 0}};
    const Loop2 east = {{250, 40}, {230, 40}, {230, 60}, {250, 60}};
    const Loop2 west = {{80, 40}, {60, 40}, {60, 60}, {80, 60}};
    addSector(map, {wide, east, west}, 0, 1024);
    LogCapture cap(3);
    Area area;
    ASSERT_EQ(sector2Area(map, 0, area, 0), 0);
    // The west hole joins the outline that already holds the east hole and its channel
    // (4 + 6 vertices), at the east hole's corner (230, 40), its vertex 2.
    EXPECT_TRUE(cap.has("Innerloop   : 10 vertices"));
    EXPECT_TRUE(cap.has("Connecting innerloop[2] to outerloop starting at 2"));
    EXPECT_DOUBLE_EQ(shapeArea(area.shapes[0]), 300 * 100 - 2 * 400);
    ASSERT_EQ(areaClip(area), 0);
    expectConvexPieces(area, 300 * 100 - 2 * 400);
}

TEST(Sector2Area, TwoPillarsClipIntoExactlyThesePieces) {
    // Channel vertices occur twice at one position; which copy a diagonal may end on is
    // decided by the interior angle at each copy, so the pieces are fixed exactly.
    SectorMap map;
    addSector(map,
              {{{10, 0}, {10, 10}, {0, 10}, {0, 0}},
               {{2, 4}, {1, 4}, {1, 5}, {2, 5}},
               {{8, 1}, {7, 1}, {7, 2}, {8, 2}}},
              0, 1024);
    LogCapture cap(0);
    Area area;
    ASSERT_EQ(sector2Area(map, 0, area, 0), 0);
    ASSERT_EQ(areaClip(area), 0);
    std::vector<std::string> pieces;
    for (const Shape& s : area.shapes) {
        std::ostringstream os;
        os << s;
        pieces.push_back(os.str());
    }
    std::sort(pieces.begin(), pieces.end());
    EXPECT_EQ(pieces, (std::vector<std::string>{
                          "[(0, 0) (1, 4) (1, 5) (0, 10)]", "[(0, 0) (10, 0) (7, 1)]",
                          "[(0, 0) (2, 4) (1, 4)]", "[(0, 0) (7, 1) (7, 2) (2, 4)]",
                          "[(10, 0) (10, 10) (8, 2)]", "[(10, 0) (8, 1) (7, 1)]",
                          "[(10, 0) (8, 2) (8, 1)]", "[(2, 4) (10, 10) (2, 5)]",
                          "[(2, 5) (0, 10) (1, 5)]", "[(2, 5) (10, 10) (0, 10)]",
                          "[(8, 2) (10, 10) (2, 4)]", "[(8, 2) (2, 4) (7, 2)]"}));
    expectConvexPieces(area, 100 - 2);
}

TEST(Sector2Area, BlockedHoleFailsAndLeavesTheAreaEmpty) {
    SectorMap map;
    // The small hole's only candidates are the east wall's corners; a long hole not merged yet
    // stands in front of both.
    const Loop2 big = {{300, 0}, {300, 300}, {0, 300}, {0, 0}};
    const Loop2 small = {{60, 140}, {40, 140}, {40, 160}, {60, 160}};
    const Loop2 wall = {{220, 10}, {200, 10}, {200, 290}, {220, 290}};
    addSector(map, {big, small, wall}, 0, 1024);
    LogCapture cap(2);
    Area area;
    EXPECT_EQ(sector2Area(map, 0, area, 0), 1);
    EXPECT_TRUE(cap.has("Failed to merge innerLoop[1] in sector[0]"));
    EXPECT_EQ(cap.errors(), 1);
    EXPECT_TRUE(area.shapes.empty());
}

TEST(Sector2Area, TooFewWallsAndBadInput) {
    SectorMap map;
    addSector(map, {{{0, 0}, {10, 0}, {20, 0}}}, 0, 1024);  // collinear
    addSector(map, {}, 0, 0);                               // no walls at all
    LogCapture cap(0);
    Area area;
    EXPECT_EQ(sector2Area(map, 0, area, 0), -1);
    EXPECT_TRUE(cap.has("Sector[0] doesn't have enough walls to process"));
    EXPECT_TRUE(area.shapes.empty());
    EXPECT_EQ(sector2Area(map, 1, area, 0), -1);
    EXPECT_TRUE(area.shapes.empty());
    // A bad index leaves the area alone and closes the section.
    EXPECT_EQ(sector2Area(map, 2, area, 0), 0);
    EXPECT_EQ(sector2Area(map, -1, area, 1), 0);
    EXPECT_TRUE(area.shapes.empty());
    EXPECT_EQ(gLog.indent, 0);
    // Counts larger than the arrays are never trusted.
    map.numSectors = 50;
    map.sectors[0].wallNum = 3000;
    EXPECT_EQ(sector2Area(map, 7, area, 0), 0);
    EXPECT_EQ(sector2Area(map, 0, area, 0), -1);
    EXPECT_FALSE(sectorHeightRange(map, 7).valid);
}

// Height at (x, y) of the plane through the three points as the file holds them (each coordinate
// rounded half away from zero); NaN for points in line.
double writtenHeight(const AreaPlane& plane, double x, double y) {
    Point3 p[3];
    for (int i = 0; i < 3; ++i)
        p[i] = {std::round(plane.pts[i].x), std::round(plane.pts[i].y), std::round(plane.pts[i].z)};
    const Point3 u{p[1].x - p[0].x, p[1].y - p[0].y, p[1].z - p[0].z};
    const Point3 w{p[2].x - p[0].x, p[2].y - p[0].y, p[2].z - p[0].z};
    const Point3 n{u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
    if (n.z == 0.0) return std::nan("");
    return p[0].z - (n.x * (x - p[0].x) + n.y * (y - p[0].y)) / n.z;
}

// The sloped plane as written keeps the source's slope at every wall start: the hinge's height
// z on its line, z - slope * d at distance d to its left, however close to the hinge the other
// starts lie (where a rounded height there would tilt the plane by up to half a unit).
TEST(Sector2Area, SlopedPlaneKeepsTheExactSlopeAtEveryCorner) {
    struct Case {
        const char* name;
        std::vector<Point2> outline;  // the first wall is the hinge
        double slope;
    } cases[] = {
        {"third point 1 from the hinge", {{0, 0}, {64, 0}, {64, 1}, {0, 1}}, 0.625},
        {"third point 2 from the hinge", {{0, 0}, {64, 0}, {64, 2}, {0, 2}}, 0.625},
        {"third point 100 from the hinge", {{0, 0}, {64, 0}, {64, 100}, {0, 100}}, 2.749},
        {"start on the hinge's line", {{0, 0}, {50, 0}, {100, 0}, {50, 100}}, 2.0},
        {"starts a hair off a long line", {{0, 0}, {100, 0}, {1000000, 1}, {50, 100}}, 0.3},
        {"long hinge", {{100000000, 0}, {100, 0}, {0, 50}, {0, 0}}, 2.0},
        {"slanted hinge", {{0, 0}, {37, 11}, {20, 90}, {-5, 40}}, -1.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int mode : {0, 1}) {
            SectorMap map;
            std::vector<std::pair<int, int>> loop;
            for (const Point2& p : c.outline) loop.push_back({int(p.x), int(p.y)});
            addSector(map, {loop}, -1000, 1000);
            Plane& plane = mode == 0 ? map.sectors[0].floor : map.sectors[0].ceiling;
            plane.slope = c.slope;
            Area area;
            buildAreaPlanes(map, 0, area, mode);
            const AreaPlane& surface = mode == 0 ? area.top : area.bottom;
            const Segment hinge = makeSegment(c.outline[1], c.outline[0]);
            for (const Point2& p : c.outline) {
                const double d = (hinge.a * p.x + hinge.b * p.y + hinge.c) / hinge.length;
                EXPECT_NEAR(writtenHeight(surface, p.x, p.y), plane.z - c.slope * d, 0.05)
                    << "mode " << mode << " at " << p << ": " << surface.pts[0] << surface.pts[1]
                    << surface.pts[2];
            }
            // The back plane stays level, 16 units past the extreme.
            const AreaPlane& back = mode == 0 ? area.bottom : area.top;
            for (const Point3& q : back.pts) EXPECT_EQ(q.z, back.pts[0].z);
        }
    }

    // Extremes from the walls' heights: 100 units right of the line (50,0)->(0,0), slope 2.
    SectorMap map;
    addSector(map, {{{0, 0}, {50, 0}, {100, 0}, {50, 100}}}, 0, 1000);
    map.sectors[0].floor.slope = 2.0;
    HeightRange r = sectorHeightRange(map, 0);
    ASSERT_TRUE(r.valid);
    EXPECT_EQ(r.floorMin, 1000);
    EXPECT_EQ(r.floorMax, 1200);
    LogCapture cap(0);
    Area area;
    ASSERT_EQ(sector2Area(map, 0, area, 0), 0);
    for (const Point3& p : area.bottom.pts) EXPECT_EQ(p.z, 1216);
    // Sloped ceiling: its highest point sets the top plane.
    map.sectors[0].ceiling.slope = -1.0;
    map.sectors[0].ceiling.z = 100;
    r = sectorHeightRange(map, 0);
    EXPECT_EQ(r.ceilMin, 0);
    EXPECT_EQ(r.ceilMax, 100);
    Area ceiling;
    ASSERT_EQ(sector2Area(map, 0, ceiling, 1), 0);
    for (const Point3& p : ceiling.top.pts) EXPECT_EQ(p.z, -16);
}

TEST(Sector2Area, ThirdPointFallsBackToTheLastWall) {
    SectorMap map;
    addSector(map, {{{0, 0}, {50, 0}, {100, 0}}}, 0, 1000);  // every start on the pivot line
    Area area;
    buildAreaPlanes(map, 0, area, 0);
    std::vector<Point2> xy;
    for (const Point3& p : area.top.pts) xy.push_back({p.x, p.y});
    EXPECT_EQ(xy, (std::vector<Point2>{{50, 0}, {0, 0}, {100, 0}}));
}

// A pivot one unit long and a far third point: the corner at the far point is all but flat, and
// the normal a map compiler takes at the middle point would be all but undefined. The points
// are rotated so that the middle one is the widest corner; the facing stays.
TEST(BuildAreaPlanes, ThinMiddleCornerIsRotatedAway) {
    for (int mode : {0, 1}) {
        SectorMap map;
        addSector(map, {{{4194432, -16}, {0, 0}, {1, 0}, {128, 32}}}, -100, 200);
        const int32_t pivot[4] = {0, 0, 1, 0};
        std::copy(pivot, pivot + 4, map.sectors[0].pivot);
        map.sectors[0].floor.slope = 1.0;
        map.sectors[0].ceiling.slope = 1.0;
        Area area;
        buildAreaPlanes(map, 0, area, mode);
        for (const AreaPlane* plane : {&area.top, &area.bottom}) {
            const Point3* p = plane->pts;
            const Point3 u{p[0].x - p[1].x, p[0].y - p[1].y, p[0].z - p[1].z};
            const Point3 w{p[2].x - p[1].x, p[2].y - p[1].y, p[2].z - p[1].z};
            const Point3 n{u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
            auto len = [](const Point3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); };
            EXPECT_GT(len(n) / (len(u) * len(w)), 1e-6) << "mode " << mode << ": " << p[0] << p[1] << p[2];
            // Top faces up and bottom down in the model's z-down axes, y south.
            EXPECT_EQ(n.z < 0.0, plane == &area.top) << "mode " << mode;
        }
    }
}

// A first wall that scaling shrank to a point leaves a pivot of one point: the planes still pass
// through three corners that are not in line, level at the plane's height.
TEST(BuildAreaPlanes, PivotOfOnePointStillGivesAPlane) {
    for (double slope : {0.0, 2.0}) {
        for (int mode : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << "slope " << slope << " mode " << mode);
            SectorMap map;
            addSector(map, {{{0, 0}, {0, 0}, {64, 0}, {64, 64}, {0, 64}}}, -100, 200);
            map.sectors[0].floor.slope = slope;
            map.sectors[0].ceiling.slope = slope;
            Area area;
            buildAreaPlanes(map, 0, area, mode);
            for (const AreaPlane* plane : {&area.top, &area.bottom}) {
                const Point3* p = plane->pts;
                const double cross = (p[1].x - p[0].x) * (p[2].y - p[0].y) -
                                     (p[1].y - p[0].y) * (p[2].x - p[0].x);
                EXPECT_NE(cross, 0.0) << p[0] << p[1] << p[2];
            }
            const AreaPlane& surface = mode == 0 ? area.top : area.bottom;
            for (const Point3& p : surface.pts) EXPECT_EQ(p.z, mode == 0 ? 200 : -100);
            // Top counter-clockwise, bottom clockwise (y up).
            auto corner = [](const AreaPlane& pl) {
                return angleAt({pl.pts[0].x, pl.pts[0].y}, {pl.pts[1].x, pl.pts[1].y},
                               {pl.pts[2].x, pl.pts[2].y}, 360);
            };
            EXPECT_LT(corner(area.top), 180.0);
            EXPECT_GT(corner(area.bottom), 180.0);
        }
    }
}

TEST(VisibleWall, RayAndOnEdgeCases) {
    const std::vector<Point2> square = {{100, 0}, {100, 100}, {0, 100}, {0, 0}};
    struct Row {
        const char* name;
        Point2 p;
        Point2 dir;
        int want;
        const char* message;
    } rows[] = {
        {"ray east meets the east wall", {70, 30}, {1, 0}, 0, nullptr},
        {"ray north meets the north wall", {70, 30}, {0, 1}, 1, nullptr},
        {"on the north wall, ray out of the shape", {50, 100}, {0, 1}, 1,
         "Vertex[0] in loop[1] is located on top of wall[1]"},
        {"on the wall before the one the ray found", {50, 0}, {1, 0}, 3,
         "Vertex[0] in loop[1] is located on pre-wall[0], using wall[3] instead"},
        {"outside, facing away", {150, 50}, {1, 0}, -1,
         "No visible wall from Vertex[0] (in loop[1])"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        LogCapture cap(2);
        std::vector<Shape> polys = {shapeOf(square), shapeOf({r.p})};
        EXPECT_EQ(visibleWall(1, 0, polys, r.dir), r.want);
        if (r.message) {
            EXPECT_TRUE(cap.has(r.message)) << cap.text;
        }
        EXPECT_EQ(gLog.indent, 0);
    }
}

TEST(VisibleWall, RayThroughAVertexTakesTheLaterEdge) {
    // The ray east from (50, 50) meets the corner (150, 50), where edges 0 and 1 meet.
    LogCapture cap(0);
    std::vector<Shape> polys = {shapeOf({{100, 0}, {150, 50}, {100, 100}, {0, 100}, {0, 0}}),
                                shapeOf({{50, 50}})};
    EXPECT_EQ(visibleWall(1, 0, polys, {1, 0}), 1);
}

TEST(VisiblePoint, PicksTheNearestUnblockedCandidateInTheTriangle) {
    // Outline with a notch: from (70, 50) facing east wall 1, the corner (100, 0) is nearer
    // than (100, 100) but the notch edge blocks it.
    const std::vector<Point2> outline = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    std::vector<Shape> polys = {shapeOf(outline), shapeOf({{70, 40}})};
    LogCapture cap(0);
    EXPECT_EQ(visiblePoint(1, 0, polys, 2, 1), 1);  // (100, 0), 50 away, before (100, 100)
    std::vector<Shape> blocked = {shapeOf(outline), shapeOf({{70, 40}}),
                                  shapeOf({{90, 10}, {80, 30}, {95, 30}})};
    EXPECT_EQ(visiblePoint(1, 0, blocked, 3, 1), 2);
    // Polygons past loopCount do not block.
    EXPECT_EQ(visiblePoint(1, 0, blocked, 2, 1), 1);
    EXPECT_EQ(visiblePoint(1, 0, polys, 2, -1), -1);
}

TEST(Sector2Area, RandomRoomsWithPillarsClipIntoConvexPieces) {
    // Rooms with up to three separate pillars (squares, diamonds, triangles), holes listed
    // from the one reaching furthest east, as the clean-up orders them.
    std::mt19937 rng(2024);
    int merged = 0;
    for (int round = 0; round < 300; ++round) {
        const int w = 200 + static_cast<int>(rng() % 400), h = 200 + static_cast<int>(rng() % 400);
        std::vector<Loop2> holes;
        std::vector<std::array<int, 4>> boxes;
        double holeArea = 0;
        for (int k = 0, tries = 0; k < 1 + static_cast<int>(rng() % 3) && tries < 20; ++tries) {
            int size = 10 + static_cast<int>(rng() % 60);
            int x = 10 + static_cast<int>(rng() % (w - size - 20));
            int y = 10 + static_cast<int>(rng() % (h - size - 20));
            bool apart = true;
            for (const auto& b : boxes)
                if (x < b[2] + 5 && b[0] < x + size + 5 && y < b[3] + 5 && b[1] < y + size + 5)
                    apart = false;
            if (!apart) continue;
            boxes.push_back({x, y, x + size, y + size});
            int kind = static_cast<int>(rng() % 3), half = size / 2;
            if (kind == 0) {
                holes.push_back({{x + size, y}, {x, y}, {x, y + size}, {x + size, y + size}});
                holeArea += double(size) * size;
            } else if (kind == 1) {
                holes.push_back({{x + size, y + half}, {x + half, y}, {x, y + half}, {x + half, y + size}});
                holeArea += size * double(size) / 2;
            } else {
                holes.push_back({{x + size, y}, {x, y}, {x + half, y + size}});
                holeArea += size * double(size) / 2;
            }
            ++k;
        }
        std::sort(holes.begin(), holes.end(), [](const Loop2& a, const Loop2& b) {
            return a[0].first > b[0].first;
        });
        SectorMap map;
        std::vector<Loop2> loops = {{{w, 0}, {w, h}, {0, h}, {0, 0}}};
        loops.insert(loops.end(), holes.begin(), holes.end());
        addSector(map, loops, 0, 1024);

        SCOPED_TRACE(::testing::Message() << "round " << round);
        LogCapture cap(0);
        Area area;
        int r = sector2Area(map, 0, area, 0);
        ASSERT_TRUE(r == 0 || r == 1) << cap.text;
        if (r != 0) continue;
        ++merged;
        const double want = double(w) * h - holeArea;
        // Cleaning drops corners within 0.1 degrees of straight, a sliver at most.
        EXPECT_NEAR(shapeArea(area.shapes[0]), want, want * 1e-3);
        ASSERT_EQ(areaClip(area), 0) << cap.text;
        for (const Shape& s : area.shapes) {
            if (s.vertices.empty()) continue;
            EXPECT_TRUE(shapeIsConvex(s)) << s;
        }
        EXPECT_NEAR(totalArea(area), want, want * 1e-3);
    }
    EXPECT_GT(merged, 250);
}

TEST(VisibilitySearches, NeverReadOutsideTheirInput) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::vector<Shape>> lists = {
        {},
        {Shape{}},
        {shapeOf({{1, 1}})},
        {shapeOf({{1, 1}, {2, 2}})},
        {shapeOf({{0, 0}, {nan, 0}, {1, nan}}), shapeOf({{nan, nan}})},
        {shapeOf({{0, 0}, {10, 0}, {10, 10}}), Shape{}},
    };
    LogCapture cap(0);
    for (size_t k = 0; k < lists.size(); ++k) {
        SCOPED_TRACE(k);
        const std::vector<Shape>& polys = lists[k];
        for (int loop = -1; loop <= 2; ++loop) {
            for (int vertex = -1; vertex <= 3; ++vertex) {
                int w = visibleWall(loop, vertex, polys, {1, 0});
                EXPECT_GE(w, -1);
                for (int wall : {w, -1, 0, 2, 5})
                    EXPECT_GE(visiblePoint(loop, vertex, polys, 9, wall), -1);
            }
        }
    }
    EXPECT_EQ(gLog.indent, 0);
}

}  // namespace

// A room over a room in the same plan (as Build allows): the floor brush of the upper one stops
// at the lower one's ceiling and the lower one's ceiling brush at the upper one's floor, instead
// of reaching 16 units past the map's lowest floor (or highest ceiling) through the other's open
// space; at least one unit thick when they touch. A room beside them, sharing only an edge,
// reaches 16 past the lowest floor (0).
TEST(BuildAreaPlanes, BackPlanesStopAtARoomUnderOrOverInTheSamePlan) {
    struct Case {
        const char* name;
        int upperFloor;      // the lower room's ceiling is at -128 (heights grow downwards)
        double upperBack;    // the upper floor's back plane
        double lowerBack;    // the lower ceiling's back plane
    } cases[] = {
        {"8 units apart", -136, -128, -136},
        {"40 units apart", -168, -128, -168},
        {"touching", -128, -127, -129},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SectorMap map;
        addSector(map, {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}}, -128, 0);
        addSector(map, {{{50, 50}, {150, 50}, {150, 150}, {50, 150}}}, c.upperFloor - 128, c.upperFloor);
        addSector(map, {{{100, 0}, {200, 0}, {200, 40}, {100, 40}}}, -64, -32);  // beside, higher
        Area upper, lower, beside;
        buildAreaPlanes(map, 1, upper, 0);
        buildAreaPlanes(map, 0, lower, 1);
        buildAreaPlanes(map, 2, beside, 0);
        for (const Point3& p : upper.bottom.pts) EXPECT_EQ(p.z, c.upperBack);
        for (const Point3& p : lower.top.pts) EXPECT_EQ(p.z, c.lowerBack);
        for (const Point3& p : beside.bottom.pts) EXPECT_EQ(p.z, 16);
    }
}

// The last resort: vertical strips that cover the region inside an odd number of the sector's
// loops exactly, each convex, whatever the loops (holes, a crossed outline, an outline touching
// itself); every sample point of the region lies in exactly one piece, none outside it.
TEST(SectorTrapezoids, CoverTheSectorExactly) {
    struct Case {
        const char* name;
        std::vector<Loop2> loops;
    } cases[] = {
        {"square with a hole", {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {{30, 30}, {30, 60}, {60, 60}, {60, 30}}}},
        {"crossed outline", {{{0, 0}, {100, 0}, {50, 50}, {100, 100}, {0, 100}, {50, 50}}}},
        {"outline touching itself", {{{0, 0}, {100, 0}, {100, 100}, {52, 100}, {50, 0}, {48, 100}, {0, 100}}}},
        {"slanted edges", {{{0, 0}, {97, 13}, {71, 88}, {-20, 61}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SectorMap map;
        addSector(map, c.loops, -100, 0);
        Area area;
        ASSERT_GT(sectorTrapezoids(map, 0, area, 0), 0);
        for (const Shape& piece : area.shapes) {
            const std::vector<Vertex>& v = piece.vertices;
            for (size_t i = 0; i < v.size(); ++i) {
                const Point2 a = v[i].pos, b = v[(i + 1) % v.size()].pos, d = v[(i + 2) % v.size()].pos;
                EXPECT_GE((b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x), -1e-9) << "not convex";
            }
        }
        auto inside = [](const std::vector<Point2>& poly, double x, double y) {
            bool in = false;
            for (size_t i = 0; i < poly.size(); ++i) {
                const Point2 a = poly[i], b = poly[(i + 1) % poly.size()];
                if ((a.y > y) != (b.y > y) && a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y) > x) in = !in;
            }
            return in;
        };
        for (double x = -25.3; x < 105; x += 3.7) {
            for (double y = -5.1; y < 105; y += 3.3) {
                bool region = false;
                for (const Loop2& loop : c.loops) {
                    std::vector<Point2> poly;
                    for (const auto& [px, py] : loop) poly.push_back({double(px), double(py)});
                    region ^= inside(poly, x, y);
                }
                int covering = 0;
                for (const Shape& piece : area.shapes) {
                    std::vector<Point2> poly;
                    for (const Vertex& v : piece.vertices) poly.push_back(v.pos);
                    covering += inside(poly, x, y) ? 1 : 0;
                }
                EXPECT_EQ(covering, region ? 1 : 0) << "at " << x << ", " << y;
            }
        }
    }
}
