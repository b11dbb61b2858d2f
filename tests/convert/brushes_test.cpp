#include "convert/brushes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "support/area.h"
#include "fixtures/geomprint.h"
#include "fixtures/logcapture.h"
#include "support/geometry.h"
#include "sectors/transform.h"
#include "fixtures/sealedmaps.h"
#include "sectors/buildbridge.h"
#include "sectors/clean.h"
#include "sectors/modelmaps.h"
#include "sectors/sectormap.h"

namespace {

bool samePoint(const Point3& a, const Point3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Two walls facing each other across two sectors.
void linkPair(SectorMap& map, int a, int b, int sectorOfA, int sectorOfB) {
    map.walls[a].nextWall = int16_t(b);
    map.walls[a].nextSector = int16_t(sectorOfB);
    map.walls[b].nextWall = int16_t(a);
    map.walls[b].nextSector = int16_t(sectorOfA);
}

// Each wall's main surface names the wall itself, so a slab can be traced to its wall.
void tagWalls(SectorMap& map) {
    for (size_t w = 0; w < map.walls.size(); ++w) map.walls[w].main.texture = int(w);
}

// The slab built for wall `w`: the shape whose textured vertex carries the wall's tag.
const Shape* slabOf(const Area& area, int w) {
    for (const Shape& s : area.shapes)
        for (const Vertex& v : s.vertices)
            if (v.side.texture == w) return &s;
    return nullptr;
}

void expectOutline(const Shape* shape, const std::vector<Point2>& expected, const std::string& what) {
    ASSERT_NE(shape, nullptr) << what;
    ASSERT_EQ(shape->vertices.size(), expected.size()) << what << ": " << *shape;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(shape->vertices[i].pos.x, expected[i].x, 1e-9) << what << " corner " << i << ": " << *shape;
        EXPECT_NEAR(shape->vertices[i].pos.y, expected[i].y, 1e-9) << what << " corner " << i << ": " << *shape;
    }
}

// Convex, interior strictly left of every edge (model axes): the form every builder promises.
bool convexLeft(const Shape& s) {
    const size_t n = s.vertices.size();
    if (n < 3) return false;
    for (size_t i = 0; i < n; ++i) {
        Point2 a = s.vertices[i].pos, b = s.vertices[(i + 1) % n].pos, c = s.vertices[(i + 2) % n].pos;
        if (!((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) > 0)) return false;
    }
    return true;
}

// Room of 64 x 64 (walls 0..5, the east side split at y 16 and 48) and a doorway sector east of
// it (walls 6..9); the east wall's middle part (wall 2) opens into the doorway (wall 9).
SectorMap roomWithDoorway() {
    SectorMap map;
    addModelSector(map, {{{0, 0}, {64, 0}, {64, 16}, {64, 48}, {64, 64}, {0, 64}}}, -64, 0);
    addModelSector(map, {{{64, 16}, {96, 16}, {96, 48}, {64, 48}}}, -48, 0);
    linkPair(map, 2, 9, 0, 1);
    tagWalls(map);
    return map;
}

TEST(BuildWallBrushes, SquareRoomSlabsMeetAtTheOffsetLines) {
    LogCapture cap;
    SectorMap map;
    addModelSector(map, {squareLoop(0, 0, 64)}, -64, 0);
    tagWalls(map);
    map.walls[0].main.rotation = 7;

    Area area;
    ASSERT_TRUE(buildWallBrushes(map, 0, area));
    ASSERT_EQ(area.shapes.size(), 4u);
    EXPECT_EQ(area.sector, 0);
    // Each slab: outer corners on the neighbours' outer faces, then the wall's end and start.
    expectOutline(slabOf(area, 0), {{-4, -4}, {68, -4}, {64, 0}, {0, 0}}, "south");
    expectOutline(slabOf(area, 1), {{68, -4}, {68, 68}, {64, 64}, {64, 0}}, "east");
    expectOutline(slabOf(area, 2), {{68, 68}, {-4, 68}, {0, 64}, {64, 64}}, "north");
    expectOutline(slabOf(area, 3), {{-4, 68}, {-4, -4}, {0, 0}, {0, 64}}, "west");
    // Only the edge B -> A, the wall itself, is textured, with the wall's main surface.
    const Shape& south = *slabOf(area, 0);
    EXPECT_EQ(south.vertices[0].side.texture, -1);
    EXPECT_EQ(south.vertices[1].side.texture, -1);
    EXPECT_EQ(south.vertices[2].side.rotation, 7);
    EXPECT_EQ(south.vertices[3].side.texture, -1);
    for (const Shape& s : area.shapes) EXPECT_TRUE(convexLeft(s)) << s;

    // Flat, untextured planes from the highest ceiling to the lowest floor point.
    const Point3 top[3] = {{1, -1, -64}, {1, 0, -64}, {0, 0, -64}};
    const Point3 bottom[3] = {{0, 0, 0}, {1, 0, 0}, {0, -1, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(samePoint(area.top.pts[i], top[i])) << area.top.pts[i];
        EXPECT_TRUE(samePoint(area.bottom.pts[i], bottom[i])) << area.bottom.pts[i];
    }
    EXPECT_EQ(area.top.surf.texture, -1);
    EXPECT_EQ(area.bottom.surf.texture, -1);
    EXPECT_EQ(cap.warnings(), 0) << cap.text;
}

TEST(BuildWallBrushes, SlabEnds) {
    LogCapture cap;

    // A wall whose neighbour runs straight on: parallel offset lines, the slab ends square.
    SectorMap straight;
    addModelSector(straight, {{{0, 0}, {32, 0}, {64, 0}, {64, 64}, {0, 64}}}, -64, 0);
    tagWalls(straight);
    Area a1;
    ASSERT_TRUE(buildWallBrushes(straight, 0, a1));
    expectOutline(slabOf(a1, 0), {{-4, -4}, {32, -4}, {32, 0}, {0, 0}}, "collinear neighbour");
    expectOutline(slabOf(a1, 1), {{32, -4}, {68, -4}, {64, 0}, {32, 0}}, "collinear neighbour");

    // A short wall at the top of a notch whose sides turn sharply inwards: the end caps cross and
    // the slab becomes a triangle whose third point is the caps' crossing.
    SectorMap notch;
    addModelSector(notch, {{{-60, -40}, {-20, -40}, {0, 0}, {2, 0}, {22, -40}, {60, -40}, {60, 60},
                            {-60, 60}}},
                   -64, 0);
    tagWalls(notch);
    Area a2;
    ASSERT_TRUE(buildWallBrushes(notch, 0, a2));
    const Shape* tri = slabOf(a2, 2);
    ASSERT_NE(tri, nullptr);
    ASSERT_EQ(tri->vertices.size(), 3u) << *tri;
    EXPECT_NEAR(tri->vertices[0].pos.x, 1.0, 1e-9);
    EXPECT_LT(tri->vertices[0].pos.y, 0.0);
    EXPECT_GT(tri->vertices[0].pos.y, -4.0);
    EXPECT_EQ(tri->vertices[1].pos, (Point2{2, 0}));
    EXPECT_EQ(tri->vertices[2].pos, (Point2{0, 0}));

    // Next to a doorway the slab is mitred against the wall around the corner in the doorway
    // sector, not against the doorway itself; both slabs meet at the same corner.
    SectorMap door = roomWithDoorway();
    Area room, hall;
    ASSERT_TRUE(buildWallBrushes(door, 0, room));
    ASSERT_TRUE(buildWallBrushes(door, 1, hall));
    EXPECT_EQ(slabOf(room, 2), nullptr) << "the doorway gets no slab";
    expectOutline(slabOf(room, 1), {{68, -4}, {68, 12}, {64, 16}, {64, 0}}, "south of the doorway");
    expectOutline(slabOf(room, 3), {{68, 52}, {68, 68}, {64, 64}, {64, 48}}, "north of the doorway");
    expectOutline(slabOf(hall, 6), {{68, 12}, {100, 12}, {96, 16}, {64, 16}}, "doorway side");

    for (const Area* area : {&a1, &a2, &room, &hall})
        for (const Shape& s : area->shapes) EXPECT_TRUE(convexLeft(s)) << s;
    EXPECT_EQ(cap.warnings(), 0) << cap.text;
}

// Two nearly collinear walls (59.7 and 59.0 degrees) whose mitred outer corners, on whole units,
// would give outer faces meeting at 0.07 degrees, a vertex of one 0.09 units past the other's
// plane: both slabs take the one outer plane from the first's outer start corner to the second's
// outer end corner, every corner on whole units. The wall before them turns by 30 degrees and
// keeps its mitre.
TEST(BuildWallBrushes, NearlyCollinearSlabsShareOneOuterPlane) {
    LogCapture cap;
    SectorMap map;
    addModelSector(map, {{{48, 336}, {48, 240}, {76, 192}, {112, 132}, {208, 48}, {300, 48}, {300, 336}}}, -64, 0);
    tagWalls(map);
    Area area;
    ASSERT_TRUE(buildWallBrushes(map, 0, area));
    expectOutline(slabOf(area, 1), {{44, 239}, {109, 129}, {76, 192}, {48, 240}}, "first of the pair");
    expectOutline(slabOf(area, 2), {{44, 239}, {109, 129}, {112, 132}, {76, 192}}, "second of the pair");
    // The mitre between the vertical wall and the first of the pair stays where the offset lines
    // meet: (44, 240 + 4 tan(15.1 degrees)).
    const Shape* before = slabOf(area, 0);
    ASSERT_NE(before, nullptr);
    EXPECT_NEAR(before->vertices[1].pos.x, 44.0, 1e-9) << *before;
    EXPECT_NEAR(before->vertices[1].pos.y, 239.2, 0.5) << *before;
    for (const Shape& s : area.shapes) EXPECT_TRUE(convexLeft(s)) << s;
    EXPECT_EQ(cap.warnings(), 0) << cap.text;
}

TEST(BuildWallBrushes, NoSlabsWithoutHeightOrWalls) {
    LogCapture cap;
    struct Case {
        const char* name;
        int ceiling, floor;
        int sector;
    } cases[] = {
        {"ceiling at the floor", 0, 0, 0},
        {"ceiling below the floor", 16, 0, 0},
        {"sector index out of range", -64, 0, 1},
        {"negative sector index", -64, 0, -1},
    };
    for (const Case& c : cases) {
        SectorMap map;
        addModelSector(map, {squareLoop(0, 0, 64)}, c.ceiling, c.floor);
        Area area;
        EXPECT_FALSE(buildWallBrushes(map, c.sector, area)) << c.name;
        EXPECT_TRUE(area.shapes.empty()) << c.name;
    }

    // Two-sided walls only (a sector inside another's opening): nothing to build.
    SectorMap open;
    addModelSector(open, {squareLoop(0, 0, 64)}, -64, 0);
    addModelSector(open, {squareLoop(0, 0, 64, false)}, -64, 0);
    for (int w = 0; w < 4; ++w) linkPair(open, w, 4 + (4 - w) % 4, 0, 1);
    Area area;
    EXPECT_FALSE(buildWallBrushes(open, 0, area));
}

TEST(SolidWallWalk, AroundCornersAndOnBrokenLinks) {
    LogCapture cap;
    SectorMap door = roomWithDoorway();
    EXPECT_EQ(followingSolidWall(door, 1), 6) << "through the doorway to the doorway's side";
    EXPECT_EQ(precedingSolidWall(door, 3), 8);
    EXPECT_EQ(followingSolidWall(door, 0), 1);
    EXPECT_EQ(precedingSolidWall(door, 0), 5);
    EXPECT_EQ(precedingSolidWall(door, 6), 1);

    // Links that turn around a corner forever end the walk instead of looping.
    SectorMap cycle = roomWithDoorway();
    cycle.walls[1].nextWall = 0;  // from wall 1 the walk comes back to wall 1
    EXPECT_EQ(followingSolidWall(cycle, 0), -1);
    SectorMap backCycle = roomWithDoorway();
    backCycle.walls[1].nextWall = 2;
    EXPECT_EQ(precedingSolidWall(backCycle, 2), -1);

    SectorMap broken = roomWithDoorway();
    broken.walls[2].nextWall = 999;
    broken.walls[4].pt2 = 777;
    EXPECT_EQ(followingSolidWall(broken, 1), -1) << "link outside the walls";
    EXPECT_EQ(precedingSolidWall(broken, 3), -1);
    EXPECT_EQ(followingSolidWall(broken, 4), -1) << "pt2 outside the walls";
    EXPECT_EQ(followingSolidWall(broken, -1), -1);
    EXPECT_EQ(precedingSolidWall(broken, 99), -1);
    Area brokenArea;
    ASSERT_TRUE(buildWallBrushes(broken, 0, brokenArea));
    expectOutline(slabOf(brokenArea, 3), {{68, 48}, {68, 64}, {64, 64}, {64, 48}},
                  "neighbours behind broken links: square ends");
    EXPECT_EQ(slabOf(brokenArea, 4), nullptr) << "a wall without an end has no slab";

    // A zero-length neighbour has no face to mitre against, and no slab of its own.
    SectorMap doubled;
    addModelSector(doubled, {{{0, 0}, {64, 0}, {64, 0}, {64, 64}, {0, 64}}}, -64, 0);
    tagWalls(doubled);
    Area doubledArea;
    ASSERT_TRUE(buildWallBrushes(doubled, 0, doubledArea));
    EXPECT_EQ(doubledArea.shapes.size(), 4u);
    expectOutline(slabOf(doubledArea, 0), {{-4, -4}, {64, -4}, {64, 0}, {0, 0}}, "zero-length neighbour");

    // Without a neighbour the corner is not mitred: a warning and a square end.
    Area area;
    ASSERT_TRUE(buildWallBrushes(cycle, 0, area));
    EXPECT_TRUE(cap.has("WARNING: Failed to find wall[0]'s following wall.")) << cap.text;
    expectOutline(slabOf(area, 0), {{-4, -4}, {64, -4}, {64, 0}, {0, 0}}, "unmitred end");
}

TEST(BuildMaskBrush, SlabOfEvenThicknessBesideTheMask) {
    LogCapture cap;
    SectorMap map;
    Mask mask;
    mask.x2 = 64;
    mask.zTop = -48;
    mask.zBottom = 0;
    mask.surface.texture = 5;
    map.masks.push_back(mask);
    map.numMasks = 1;

    Area area;
    area.sector = 12;
    ASSERT_TRUE(buildMaskBrush(map, 0, area));
    ASSERT_EQ(area.shapes.size(), 1u);
    expectOutline(&area.shapes[0], {{0, 0}, {0, -4}, {64, -4}, {64, 0}}, "mask");
    EXPECT_EQ(area.shapes[0].vertices[3].side.texture, 5) << "the edge B -> A faces the opening";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(area.shapes[0].vertices[size_t(i)].side.texture, -1);
    EXPECT_EQ(area.sector, -1) << "a mask belongs to no sector";
    EXPECT_TRUE(samePoint(area.top.pts[0], Point3{1, -1, -48})) << area.top.pts[0];
    EXPECT_TRUE(samePoint(area.bottom.pts[2], Point3{0, -1, 0})) << area.bottom.pts[2];

    struct Case {
        const char* name;
        Mask mask;
        int index;
    } refused[] = {
        {"zero height", Mask{Surface{}, 0, 0, 64, 0, 0, 0}, 0},
        {"top below the bottom (closed)", Mask{Surface{}, 0, 0, 64, 0, 16, 0}, 0},
        {"zero length", Mask{Surface{}, 8, 8, 8, 8, -48, 0}, 0},
        {"not a number", Mask{Surface{}, std::nan(""), 0, 64, 0, -48, 0}, 0},
        {"index out of range", mask, 1},
        {"negative index", mask, -1},
    };
    for (const Case& c : refused) {
        SectorMap m;
        m.masks.push_back(c.mask);
        m.numMasks = 1;
        Area a;
        EXPECT_FALSE(buildMaskBrush(m, c.index, a)) << c.name;
        EXPECT_TRUE(a.shapes.empty()) << c.name;
    }
}

// Two masks side by side closer than twice the slab's thickness (a grate 3 units before a fire,
// each slab reaching towards the other) take half the gap each, so neither slab reaches past the
// other's face nor fills the gap; a mask further off and a trigger's slab leave the first its
// full thickness; a mask meeting the first at a corner on the slab's side sends the slab to the
// other side (x runs from 64 to 0 there), away from it.
TEST(BuildMaskBrush, MasksSideBySideShareTheGap) {
    LogCapture cap;
    struct Case {
        const char* name;
        double x1, y1, x2, y2;
        int32_t entity;
        double farY;  // of the first mask's far face
    };
    const Case cases[] = {
        {"facing, 3 apart", 70, -3, -6, -3, -1, -1.5},
        {"facing, partly alongside", 100, -3, 40, -3, -1, -1.5},
        {"10 apart", 64, -10, 0, -10, -1, -4},
        {"6 apart", 64, -6, 0, -6, -1, -3},
        {"at a corner", 64, 0, 64, -30, -1, 4},
        {"at a corner on the other side", 64, 0, 64, 30, -1, -4},
        {"a trigger's slab", 64, -3, 0, -3, 0, -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SectorMap map;
        Mask first;
        first.x2 = 64, first.zTop = -48, first.zBottom = 0;
        first.surface.texture = 5, first.back.texture = 7;
        Mask other = first;
        other.x1 = c.x1, other.y1 = c.y1, other.x2 = c.x2, other.y2 = c.y2, other.entity = c.entity;
        map.masks = {first, other};
        map.numMasks = 2;
        Area area;
        ASSERT_TRUE(buildMaskBrush(map, 0, area));
        if (c.farY < 0) {
            expectOutline(&area.shapes[0], {{0, 0}, {0, c.farY}, {64, c.farY}, {64, 0}}, c.name);
        } else {
            // On the left the line's face shows the left side's surface and the far one the right's.
            expectOutline(&area.shapes[0], {{64, 0}, {64, c.farY}, {0, c.farY}, {0, 0}}, c.name);
            EXPECT_EQ(area.shapes[0].vertices[1].side.texture, first.surface.texture);
            EXPECT_EQ(area.shapes[0].vertices[3].side.texture, first.back.texture);
        }
    }
}

// Many rooms of random convex outlines: every one-sided wall yields a slab, and every tip (a
// corner under 0.75 degrees) a box past it from each of its walls; every shape is convex with
// its interior left of its edges, whatever the angles and the thickness.
TEST(BuildWallBrushes, RandomConvexRoomsGiveSoundSlabs) {
    LogCapture cap;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> angle(0.0, 6.283185307179586);
    for (int round = 0; round < 300; ++round) {
        const int corners = 3 + round % 10;
        std::vector<double> turns;
        for (int i = 0; i < corners; ++i) turns.push_back(angle(rng));
        std::sort(turns.begin(), turns.end());
        ModelLoop loop;
        for (double t : turns) {
            std::pair<int, int> p{int(std::lround(std::cos(t) * 500)), int(std::lround(std::sin(t) * 500))};
            if (loop.empty() || loop.back() != p) loop.push_back(p);
        }
        if (loop.size() > 1 && loop.front() == loop.back()) loop.pop_back();
        if (loop.size() < 3) continue;
        SectorMap map;
        addModelSector(map, {loop}, -64, 0);
        gSettings.wallThickness = 1 + round % 3 * 15;
        Area area;
        ASSERT_TRUE(buildWallBrushes(map, 0, area));
        size_t tips = 0;
        for (size_t i = 0; i < loop.size(); ++i) {
            const auto& a = loop[(i + loop.size() - 1) % loop.size()];
            const auto& b = loop[i];
            const auto& c = loop[(i + 1) % loop.size()];
            const double turn = std::fabs(std::remainder(std::atan2(a.second - b.second, a.first - b.first) -
                                                             std::atan2(c.second - b.second, c.first - b.first),
                                                         6.283185307179586));
            tips += turn * 180 / 3.141592653589793 < 0.75 ? 1 : 0;
        }
        EXPECT_EQ(area.shapes.size(), loop.size() + 2 * tips) << "round " << round;
        for (const Shape& s : area.shapes) EXPECT_TRUE(convexLeft(s)) << "round " << round << ": " << s;
    }
}

// The slopes' hinge of every sector, as the clean-up sets it: its first wall.
void setPivots(SectorMap& map) {
    for (Sector& s : map.sectors) {
        const Wall& first = map.walls[s.wallPtr];
        const Wall& second = map.walls[first.pt2];
        s.pivot[0] = first.x, s.pivot[1] = first.y, s.pivot[2] = second.x, s.pivot[3] = second.y;
    }
}

// A room with a square pillar (walls 0..5 and 6..9), a doorway sector east of it (10..13) with
// a mask in its opening, and a sector of three collinear walls that cannot become an area.
SectorMap threeSectors() {
    SectorMap map;
    addModelSector(map, {{{0, 0}, {64, 0}, {64, 16}, {64, 48}, {64, 64}, {0, 64}},
                         squareLoop(16, 24, 16, false)},
                   -64, 0);
    addModelSector(map, {{{64, 16}, {96, 16}, {96, 48}, {64, 48}}}, -48, 0);
    addModelSector(map, {{{200, 0}, {220, 0}, {240, 0}}}, -64, 0);
    linkPair(map, 2, 13, 0, 1);
    setPivots(map);
    Mask mask;
    mask.x1 = 64, mask.y1 = 16, mask.x2 = 64, mask.y2 = 48;
    mask.zTop = -48;
    mask.zBottom = 0;
    map.masks.push_back(mask);
    map.numMasks = 1;
    return map;
}

TEST(ConvertMap, PassesSlotsAndFlags) {
    struct Case {
        const char* name;
        int skipWalls, skipFloors, skipCeilings, skipMasks;
        std::vector<const char*> lines;
        int areas;
    } cases[] = {
        {"all passes", 0, 0, 0, 0,
         {"Floors: added 6 brushes", "Ceilings: added 6 brushes", "Walls: added 12 brushes",
          "Void: added", "Masks: added 1 brushes"},
         3 + 3 + 2 + 1 + 2 + 1},
        {"floors skipped", 0, 1, 0, 0,
         {"Ceilings: added 6 brushes", "Walls: added 12 brushes", "Masks: added 1 brushes"},
         3 + 2 + 1},
        {"walls and masks skipped", 1, 0, 0, 1,
         {"Floors: added 6 brushes", "Ceilings: added 6 brushes"}, 3 + 3},
    };
    for (const Case& c : cases) {
        LogCapture cap;
        SectorMap map = threeSectors();
        std::vector<int16_t> skip(3, 0);
        convertMap(map, skip, c.skipWalls, c.skipFloors, c.skipCeilings, c.skipMasks);
        for (const char* line : c.lines) EXPECT_TRUE(cap.has(line)) << c.name << ": " << cap.text;
        EXPECT_EQ(map.numAreas, c.areas) << c.name;
        EXPECT_EQ(int(map.areas.size()), map.numAreas) << c.name;
        EXPECT_EQ(skip, (std::vector<int16_t>{0, 0, 1})) << c.name;
        EXPECT_TRUE(cap.has("Sector[2] doesn't have enough walls to process")) << c.name;
        // The failed sector's slots stay empty; every other shape is a convex brush.
        for (int a = 0; a < map.numAreas; ++a) {
            for (const Shape& s : map.areas[a].shapes) {
                if (s.vertices.empty()) continue;
                EXPECT_TRUE(convexLeft(s)) << c.name << " area " << a << ": " << s;
            }
        }
        if (!c.skipFloors) {
            EXPECT_EQ(map.areas[0].sector, 0);
            EXPECT_EQ(map.areas[1].sector, 1);
            EXPECT_TRUE(map.areas[2].shapes.empty());
            // The room's pieces tile it around the pillar exactly.
            double area = 0;
            for (const Shape& s : map.areas[0].shapes) area += shapeArea(s);
            EXPECT_DOUBLE_EQ(area, 64 * 64 - 16 * 16) << c.name;
        }
        EXPECT_EQ(gLog.indent, 0) << c.name;
    }
}

// A closed test level bridged, scaled, cleaned and converted as the program does.
SectorMap convertedLevel(const SealedLevel& level, std::vector<int16_t>& skip) {
    SectorMap map;
    bridgeBuildMap(level.map, map);
    scaleMap(map, MapScale{});
    bridgeClean(map);
    skip.assign(size_t(map.numSectors), 0);
    convertMap(map, skip, 0, 0, 0, 0);
    return map;
}

// The wall areas (after the floor and ceiling slots) holding a slab on the segment a-b (either
// way round), with their top heights (model axes: smaller is higher).
std::vector<double> slabTopsOn(const SectorMap& map, Point2 a, Point2 b) {
    std::vector<double> tops;
    for (int i = 2 * map.numSectors; i < map.numAreas; ++i) {
        for (const Shape& s : map.areas[size_t(i)].shapes) {
            for (size_t k = 0; k < s.vertices.size(); ++k) {
                const Point2 p = s.vertices[k].pos, q = s.vertices[(k + 1) % s.vertices.size()].pos;
                if ((pointsEqual(p, a) && pointsEqual(q, b)) || (pointsEqual(p, b) && pointsEqual(q, a)))
                    tops.push_back(map.areas[size_t(i)].top.pts[0].z);
            }
        }
    }
    return tops;
}

// A spur of the low room runs along the high room's outer wall, where only the spur's slab can
// close the high room: that slab reaches the high room's ceiling (and, sharing its segment, no
// farther).
TEST(ConvertMap, SpurSlabReachesTheHigherCeilingBesideIt) {
    LogCapture cap;
    std::vector<int16_t> skip;
    SectorMap map = convertedLevel(sealedSpur(), skip);
    // The spur: 64..128 on the north wall (y 0); the high room is 128 high, the low one 64.
    EXPECT_EQ(slabTopsOn(map, {64, 0}, {128, 0}), (std::vector<double>{-128}));
    EXPECT_EQ(skip, (std::vector<int16_t>{0, 0}));
}

// Where a high room's slab meets a low window's slab round a slanted corner, the window's slab
// is carried on above and below the window's heights to the room's: fillers up to a unit past
// the room's ceiling and down from the window's floor, beside its own slab (which reaches a unit
// into the window's ceiling where its wall is slanted, and 16 past the map's highest ceiling
// where it is not).
TEST(ConvertMap, LowWindowSlabIsCarriedToTheRoomsHeightsAtSlantedCorners) {
    LogCapture cap;
    std::vector<int16_t> skip;
    SectorMap map = convertedLevel(sealedWindow(), skip);
    struct Row {
        Point2 a, b;
        std::vector<double> tops;
    } rows[] = {{{0, 0}, {1024, -512}, {-129, -65, -16}},  // slanted: its slab overlaps
                {{1024, -512}, {1024, 256}, {-144, -129, -16}}};
    for (const Row& r : rows) {
        std::vector<double> tops = slabTopsOn(map, r.a, r.b);
        std::sort(tops.begin(), tops.end());
        EXPECT_EQ(tops, r.tops) << r.a << " " << r.b;
    }
}

// The closed door has no area and is dropped; the walls of both rooms that faced it get slabs,
// which (lying on one line) both reach the higher room's ceiling: the doorway is closed. Each
// slab stands in the other room's plan, so it is one unit thin; the high room's slab stands
// whole above and below the low room's open space.
TEST(ConvertMap, WallsFacingADroppedSectorGetSlabs) {
    LogCapture cap;
    std::vector<int16_t> skip;
    SectorMap map = convertedLevel(sealedClosedDoor(), skip);
    EXPECT_TRUE(cap.has("Sector[1] doesn't have enough walls to process")) << cap.text;
    EXPECT_EQ(skip, (std::vector<int16_t>{0, 1, 0}));
    for (const auto& [a, b] : {std::pair<Point2, Point2>{{128, 32}, {128, 64}}, {{128, 64}, {128, 96}}}) {
        std::vector<double> tops = slabTopsOn(map, a, b);
        std::sort(tops.begin(), tops.end());
        EXPECT_EQ(tops, (std::vector<double>{-128, -128, -128, -8})) << a << " " << b;
    }
}

// A closed door that the clean-up drops at load (two walls; no width) leaves the rooms either
// side meeting along one line: their walls stay one-sided and get slabs, as beside a door the
// conversion drops, instead of being joined into an opening the door closed.
TEST(ConvertMap, WallsFacingASectorDroppedAtLoadGetSlabs) {
    for (const SealedLevel& level : {sealedTwoWallDoor(), sealedThinDoor()}) {
        SCOPED_TRACE(level.name);
        LogCapture cap(1);
        std::vector<int16_t> skip;
        SectorMap map = convertedLevel(level, skip);
        EXPECT_TRUE(cap.has(level.name == "thindoor" ? "Sector[1] lost in scaling."
                                                     : "Discarded sector[1], had 0 wall(s)."))
            << cap.text;
        ASSERT_EQ(map.numSectors, 2);
        for (const Wall& wall : map.walls) EXPECT_EQ(wall.nextWall, -1);
        std::vector<double> tops;
        for (const auto& [a, b] : level.name == "thindoor"
                 ? std::vector<std::pair<Point2, Point2>>{{{128, 32}, {128, 64}}, {{128, 64}, {128, 96}}}
                 : std::vector<std::pair<Point2, Point2>>{{{128, 32}, {128, 96}}}) {
            const std::vector<double> on = slabTopsOn(map, a, b);
            tops.insert(tops.end(), on.begin(), on.end());
        }
        std::sort(tops.begin(), tops.end());
        // On each segment both slabs are thinned to a unit in the other room's plan; the high
        // room's also stands whole above and below the low room's open space.
        std::vector<double> want;
        for (int k = 0; k < (level.name == "thindoor" ? 2 : 1); ++k) want.insert(want.end(), {-128, -128, -128});
        want.resize(want.size() + (level.name == "thindoor" ? 2 : 1), -8);
        EXPECT_EQ(tops, want);
    }
    // A sector lost in scaling that is open (a thin arch) still lets its neighbours meet.
    SealedLevel arch = sealedThinDoor();
    arch.map.sectors[1].ceilingZ = arch.map.sectors[0].ceilingZ;
    LogCapture cap;
    std::vector<int16_t> skip;
    SectorMap map = convertedLevel(arch, skip);
    int linked = 0;
    for (const Wall& wall : map.walls) linked += wall.nextWall != -1 ? 1 : 0;
    EXPECT_EQ(linked, 4);
}

// Floor and ceiling brushes reach 16 past the map's lowest floor and highest ceiling and every
// slab spans the same heights, so that the level is closed under and over by one plane each; but
// none of them reaches into the open space of a room over or under its own in the same plan, and
// a slab standing in another room's plan keeps to its own heights.
TEST(ConvertMap, BrushesReachPastTheMapsExtremesButNotIntoARoomOverARoom) {
    LogCapture cap;
    SectorMap map;
    addModelSector(map, {squareLoop(0, 0, 128)}, -64, 0);        // a low room
    addModelSector(map, {squareLoop(32, 32, 64)}, -256, -128);   // a room over it
    addModelSector(map, {squareLoop(500, 0, 64)}, -512, 64);     // apart: the map's extremes
    std::vector<int16_t> skip(3, 0);
    convertMap(map, skip, 0, 0, 0, 1);
    ASSERT_EQ(skip, (std::vector<int16_t>{0, 0, 0}));
    struct Row {
        double floorBack, ceilingBack, slabTop, slabBottom;  // heights grow downwards
    } rows[] = {
        {80, -128, -128, 80},   // the low room stops under the room over it
        // The room over it: its floor stops at the low room's ceiling; its slabs stand in the
        // low room's plan, so they keep to its own heights.
        {-64, -528, -256, -128},
        {80, -528, -528, 80},
    };
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE(s);
        const Row& r = rows[s];
        EXPECT_EQ(map.areas[size_t(s)].bottom.pts[0].z, r.floorBack);
        EXPECT_EQ(map.areas[size_t(3 + s)].top.pts[0].z, r.ceilingBack);
        int slabs = 0;
        for (int a = 6; a < map.numAreas; ++a) {
            const Area& area = map.areas[size_t(a)];
            if (area.sector != s || area.shapes.empty()) continue;
            slabs += int(area.shapes.size());
            EXPECT_EQ(area.top.pts[0].z, r.slabTop);
            EXPECT_EQ(area.bottom.pts[0].z, r.slabBottom);
        }
        EXPECT_EQ(slabs, 4);
    }
}

// Walls meeting at a narrow angle (the needles' wedges, the needles' tips) end square, or cut
// along each other's lines, and at the tips are carried a thickness past them: no slab reaches
// more than two thicknesses from the walls (a mitre there would run far out along the wedge or
// past the tip).
TEST(ConvertMap, SlabsAtNarrowCornersEndSquare) {
    LogCapture cap;
    std::vector<int16_t> skip;
    SectorMap map = convertedLevel(sealedNeedles(), skip);
    auto fromWalls = [&](Point2 p) {
        double near = 1e300;
        for (int w = 0; w < map.numWalls; ++w) {
            const Wall& a = map.walls[size_t(w)];
            const Wall& b = map.walls[size_t(a.pt2)];
            const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
            const double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
            near = std::min(near, std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy));
        }
        return near;
    };
    int slabs = 0;
    for (int i = 2 * map.numSectors; i < map.numAreas; ++i) {
        if (map.areas[size_t(i)].sector == -1) continue;  // the void's filler
        for (const Shape& s : map.areas[size_t(i)].shapes) {
            ++slabs;
            for (const Vertex& v : s.vertices) EXPECT_LE(fromWalls(v.pos), 2.0 * 4 + 1e-9) << s;
        }
    }
    EXPECT_GE(slabs, 85);
}

// A sector the clipper cannot cut (a post on the wall and a post against it) is cut by the
// fallback, with a warning, and keeps all of its floor and ceiling.
TEST(ConvertMap, FallbackCutsWhatClippingCannot) {
    LogCapture cap;
    std::vector<int16_t> skip;
    SectorMap map = convertedLevel(sealedDoorPosts(), skip);
    EXPECT_TRUE(cap.has("Sector[3]: floor cut into ")) << cap.text;
    EXPECT_TRUE(cap.has("Sector[3]: ceiling cut into ")) << cap.text;
    // The clipper's failure is only a warning once the fallback has converted the sector.
    EXPECT_TRUE(cap.has("WARNING: areaClip:: Sector[3], Shape[1] failed to clip")) << cap.text;
    EXPECT_EQ(cap.errors(), 0) << cap.text;
    EXPECT_EQ(skip, (std::vector<int16_t>{0, 0, 0, 0}));
    for (int pass = 0; pass < 2; ++pass) {
        double area = 0;
        for (const Shape& s : map.areas[size_t(pass * map.numSectors + 3)].shapes) {
            EXPECT_TRUE(convexLeft(s)) << s;
            area += shapeArea(s);
        }
        EXPECT_DOUBLE_EQ(area, 29.0 * 25 * 64 - 2 * 3 * 64 - 5 * 5 * 64) << pass;
    }
}

}  // namespace
