#include "convert/voidfill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "convert/brushes.h"
#include "fixtures/logcapture.h"
#include "sectors/modelmaps.h"
#include "sectors/sectormap.h"
#include "support/area.h"

namespace {

// The filler areas convertMap wrote (with the masks left out): the areas of no sector.
std::vector<const Area*> fillerAreas(const SectorMap& map) {
    std::vector<const Area*> out;
    for (int a = 0; a < map.numAreas; ++a) {
        const Area& area = map.areas[size_t(a)];
        if (area.sector == -1 && !area.shapes.empty()) out.push_back(&area);
    }
    return out;
}

// The filler boxes beside the rooms: the filler areas but the two caps (the highest and the
// lowest).
std::vector<const Area*> boxAreas(const SectorMap& map) {
    const std::vector<const Area*> all = fillerAreas(map);
    double top = 1e300, bottom = -1e300;
    for (const Area* area : all) top = std::min(top, area->top.pts[0].z), bottom = std::max(bottom, area->bottom.pts[0].z);
    std::vector<const Area*> out;
    for (const Area* area : all)
        if (area->top.pts[0].z != top && area->bottom.pts[0].z != bottom) out.push_back(area);
    return out;
}

Box2 boxOf(const Shape& s) {
    Box2 b{1e300, 1e300, -1e300, -1e300};
    for (const Vertex& v : s.vertices) {
        b.x1 = std::min(b.x1, v.pos.x), b.y1 = std::min(b.y1, v.pos.y);
        b.x2 = std::max(b.x2, v.pos.x), b.y2 = std::max(b.y2, v.pos.y);
    }
    return b;
}

// Shortest distance between two axis-aligned boxes (0 when they overlap or touch).
double boxGap(Box2 a, Box2 b) {
    const double dx = std::max({0.0, b.x1 - a.x2, a.x1 - b.x2});
    const double dy = std::max({0.0, b.y1 - a.y2, a.y1 - b.y2});
    return std::hypot(dx, dy);
}

bool covered(const std::vector<const Area*>& fillers, Point2 p) {
    for (const Area* area : fillers)
        for (const Shape& s : area->shapes) {
            const Box2 b = boxOf(s);
            if (p.x > b.x1 && p.x < b.x2 && p.y > b.y1 && p.y < b.y2) return true;
        }
    return false;
}

}  // namespace

// Rooms apart, one with a wide pillar (a hole of void), one with a room over a room: the void
// between and inside them is filled with boxes from 16 units under the highest ceiling brush to 16
// over the lowest floor brush, no box comes within 16 units of any room's plan, and the plan
// inside rooms stays empty. Two caps, under the lowest floor brush and over the highest ceiling
// brush, cover every room's plan and leave the boxes' plan uncapped, so the void beside the walls
// reaches the outside under and over the boxes.
TEST(FillVoid, BoxesFillThePlanOutsideEveryRoomAndKeepClearOfIt) {
    LogCapture cap;
    SectorMap map;
    // Room 0: a hall from 0 to 2048 with a square pillar of void from 768 to 1280.
    addModelSector(map, {squareLoop(0, 0, 2048), squareLoop(768, 768, 512, false)}, -256, 0);
    // Room 1, apart, and room 2 over part of it (their plans overlap).
    addModelSector(map, {squareLoop(3072, 0, 1024)}, -64, 128);
    addModelSector(map, {squareLoop(3200, 128, 512)}, -512, -128);
    std::vector<int16_t> skip(3, 0);
    convertMap(map, skip, 0, 0, 0, 1);
    ASSERT_EQ(skip, (std::vector<int16_t>(3, 0)));
    const std::vector<const Area*> all = fillerAreas(map);
    ASSERT_FALSE(all.empty());

    // The rooms' plans as boxes (all are squares): no filler comes within 16 units of
    // their insides, the pillar's edges excepted (the pillar is outside the hall).
    const Box2 rooms[] = {{3072, 0, 4096, 1024}, {3200, 128, 3712, 640}};
    const Box2 hallParts[] = {{0, 0, 768, 2048}, {1280, 0, 2048, 2048}, {768, 0, 1280, 768}, {768, 1280, 1280, 2048}};
    double lowest = -1e300, highest = 1e300;
    for (int s = 0; s < 3; ++s) {
        lowest = std::max(lowest, map.areas[size_t(s)].bottom.pts[0].z);
        highest = std::min(highest, map.areas[size_t(3 + s)].top.pts[0].z);
    }
    std::vector<const Area*> fillers, under, over;
    for (const Area* area : all) {
        const double top = area->top.pts[0].z, bottom = area->bottom.pts[0].z;
        if (top == lowest && bottom == lowest + 16) under.push_back(area);
        else if (top == highest - 16 && bottom == highest) over.push_back(area);
        else fillers.push_back(area);
    }
    ASSERT_EQ(under.size(), 1u);
    ASSERT_EQ(over.size(), 1u);
    for (const Area* area : fillers) {
        EXPECT_EQ(area->top.pts[0].z, highest + 16);
        EXPECT_EQ(area->bottom.pts[0].z, lowest - 16);
        for (const Shape& s : area->shapes) {
            ASSERT_EQ(s.vertices.size(), 4u);
            const Box2 b = boxOf(s);
            for (const Box2& r : rooms) EXPECT_GE(boxGap(b, r), 16.0) << b.x1 << " " << b.y1;
            for (const Box2& r : hallParts) EXPECT_GE(boxGap(b, r), 16.0) << b.x1 << " " << b.y1;
        }
    }
    // Filled: the pillar's middle, the gap between the hall and room 1, beyond the hall's far
    // corner; not filled: the rooms.
    EXPECT_TRUE(covered(fillers, {1024, 1024}));
    EXPECT_TRUE(covered(fillers, {2560, 512}));
    EXPECT_TRUE(covered(fillers, {2560, 1800}));
    EXPECT_FALSE(covered(fillers, {512, 512}));
    EXPECT_FALSE(covered(fillers, {3500, 400}));

    // The caps: the same boxes under and over, over every room's plan (corners and middles of
    // the rooms' squares) and over none of the boxes beside them.
    ASSERT_EQ(under[0]->shapes.size(), over[0]->shapes.size());
    for (size_t k = 0; k < under[0]->shapes.size(); ++k) {
        const Box2 a = boxOf(under[0]->shapes[k]), b = boxOf(over[0]->shapes[k]);
        EXPECT_TRUE(a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2);
        for (const Area* area : fillers)
            for (const Shape& s : area->shapes) {
                const Box2 f = boxOf(s);
                EXPECT_FALSE(f.x1 < a.x2 && a.x1 < f.x2 && f.y1 < a.y2 && a.y1 < f.y2) << a.x1 << " " << a.y1;
            }
    }
    const Box2 plans[] = {{0, 0, 2048, 2048}, {3072, 0, 4096, 1024}, {3200, 128, 3712, 640}};
    for (const Box2& r : plans)
        for (Point2 p : {Point2{r.x1 + 1, r.y1 + 1}, Point2{r.x2 - 1, r.y2 - 1}, Point2{r.x1 + 1, r.y2 - 1},
                         Point2{(r.x1 + r.x2) / 2 + 1, r.y1 + 1}})
            EXPECT_TRUE(covered(under, p) && covered(over, p)) << p.x << " " << p.y;
    EXPECT_FALSE(covered(under, {1024, 1024}));
    EXPECT_FALSE(covered(under, {2560, 512}));
}

// A room that another sector's outline encloses (drawn inside it, with no wall between them
// that the first sector owns) is inside the level: nothing fills it. Broken input fills
// nothing and does not crash: walls whose next point lies outside the walls, coordinates near
// the 32-bit limits, passes left out.
TEST(FillVoid, EnclosedRoomsStayOpenAndBrokenInputFillsNothingWrong) {
    LogCapture cap;
    {
        SectorMap map;
        addModelSector(map, {squareLoop(0, 0, 2048)}, -256, 0);
        addModelSector(map, {squareLoop(512, 512, 512)}, -128, -64);  // overlaps sector 0
        std::vector<int16_t> skip(2, 0);
        convertMap(map, skip, 0, 0, 0, 1);
        const std::vector<const Area*> fillers = boxAreas(map);
        EXPECT_FALSE(covered(fillers, {768, 768}));
        EXPECT_FALSE(covered(fillers, {256, 256}));
        EXPECT_TRUE(covered(fillers, {-200, 1024}));
    }
    {
        SectorMap map;
        addModelSector(map, {squareLoop(-1000000000, -1000000000, 2000000000)}, -256, 0);
        addModelSector(map, {squareLoop(0, 0, 64)}, -256, 0);
        map.walls[5].pt2 = 999;  // a link past the walls
        std::vector<int16_t> skip(2, 0);
        EXPECT_GE(fillVoid(map, skip, 0), 0);
        convertMap(map, skip, 0, 0, 0, 1);
        for (const Area* area : fillerAreas(map))
            for (const Shape& s : area->shapes)
                for (const Vertex& v : s.vertices) EXPECT_TRUE(std::isfinite(v.pos.x) && std::isfinite(v.pos.y));
    }
    {
        SectorMap map;
        addModelSector(map, {squareLoop(0, 0, 512)}, -256, 0);
        std::vector<int16_t> skip(1, 0);
        EXPECT_EQ(fillVoid(map, skip, -1), 0);  // no floor pass
        EXPECT_EQ(fillVoid(map, skip, 0), 0);    // slots past the areas
    }
}
