#include "sectors/clean.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "fixtures/logcapture.h"
#include "modelmaps.h"

namespace {

// linkOppositeWalls as a comparison of every wall with every wall, the behaviour the indexed
// version must reproduce exactly.
void referenceLink(SectorMap& map, int mode) {
    if (map.numSectors == 0 || map.numWalls == 0) return;
    std::vector<bool> marked(map.walls.size(), false);
    auto endOf = [&](int w) { return map.walls[size_t(map.walls[size_t(w)].pt2)]; };
    for (int i = 0; i < map.numSectors; ++i) {
        const Sector& si = map.sectors[size_t(i)];
        for (int j = si.wallPtr; j < si.wallPtr + si.wallNum; ++j) {
            if (marked[size_t(j)]) continue;
            const Wall& wj = map.walls[size_t(j)];
            const Wall& ej = endOf(j);
            bool found = false;
            for (int k = 0; k < map.numSectors && !found; ++k) {
                const Sector& sk = map.sectors[size_t(k)];
                for (int l = sk.wallPtr; l < sk.wallPtr + sk.wallNum; ++l) {
                    if (l == j || marked[size_t(l)]) continue;
                    if (mode == 1 && (sk.floor.z <= si.ceiling.z || si.floor.z <= sk.ceiling.z)) continue;
                    const Wall& wl = map.walls[size_t(l)];
                    const Wall& el = endOf(l);
                    if (wl.x != ej.x || wl.y != ej.y || el.x != wj.x || el.y != wj.y) continue;
                    map.walls[size_t(l)].nextWall = int16_t(j);
                    map.walls[size_t(l)].nextSector = int16_t(i);
                    map.walls[size_t(j)].nextWall = int16_t(l);
                    map.walls[size_t(j)].nextSector = int16_t(k);
                    marked[size_t(j)] = marked[size_t(l)] = true;
                    found = true;
                    break;
                }
            }
        }
    }
}

// Sectors over consecutive wall ranges, start points on a tiny grid so that many walls share
// their end points (several twins per wall), random pt2 inside the array, random heights.
SectorMap randomMap(std::mt19937& rng) {
    SectorMap map;
    std::uniform_int_distribution<int> grid(0, 3), count(1, 6), height(-4, 4), sectors(1, 40);
    const int numSectors = sectors(rng);
    for (int s = 0; s < numSectors; ++s) {
        Sector sector;
        sector.wallPtr = int16_t(map.walls.size());
        sector.wallNum = int16_t(count(rng));
        sector.ceiling.z = height(rng);
        sector.floor.z = height(rng);
        map.sectors.push_back(sector);
        for (int w = 0; w < sector.wallNum; ++w) {
            Wall wall;
            wall.x = grid(rng);
            wall.y = grid(rng);
            map.walls.push_back(wall);
        }
    }
    std::uniform_int_distribution<int> any(0, int(map.walls.size()) - 1);
    for (Wall& w : map.walls) w.pt2 = int16_t(any(rng));
    map.numSectors = int32_t(map.sectors.size());
    map.numWalls = int32_t(map.walls.size());
    return map;
}

std::vector<std::pair<int, int>> linksOf(const SectorMap& map) {
    std::vector<std::pair<int, int>> out;
    for (const Wall& w : map.walls) out.emplace_back(w.nextWall, w.nextSector);
    return out;
}

}  // namespace

TEST(LinkOppositeWalls, MatchesTheFullComparisonOnRandomMaps) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        SectorMap fast = randomMap(rng);
        SectorMap slow = fast;
        for (int mode : {1, 0}) {
            linkOppositeWalls(fast, mode);
            referenceLink(slow, mode);
            ASSERT_EQ(linksOf(fast), linksOf(slow)) << "after mode " << mode;
        }
        SectorMap fast0 = slow, slow0 = slow;
        for (Wall& w : fast0.walls) w.nextWall = w.nextSector = -1;
        slow0.walls = fast0.walls;
        linkOppositeWalls(fast0, 0);
        referenceLink(slow0, 0);
        ASSERT_EQ(linksOf(fast0), linksOf(slow0)) << "mode 0 alone";
    }
}

TEST(LinkOppositeWalls, HeightRuleOfTheFirstPassAndTheFirstTwinOfTheSecond) {
    // Sector 0's east wall (100,0)->(100,100) has two reversed twins: one in sector 1, whose
    // heights do not overlap sector 0's, and one in sector 2, which does.
    SectorMap map;
    addModelSector(map, {squareLoop(0, 0, 100)}, -64, 0);
    addModelSector(map, {squareLoop(100, 0, 100)}, 0, 64);    // ceiling at sector 0's floor
    addModelSector(map, {squareLoop(100, 0, 100)}, -32, 32);  // open range with sector 0
    const int east = 1, twin1 = 7, twin2 = 11;

    linkOppositeWalls(map, 1);
    EXPECT_EQ(map.walls[east].nextWall, twin2);
    EXPECT_EQ(map.walls[east].nextSector, 2);
    EXPECT_EQ(map.walls[twin2].nextWall, east);
    EXPECT_EQ(map.walls[twin2].nextSector, 0);
    EXPECT_EQ(map.walls[twin1].nextWall, -1);

    // The second pass ignores heights: the first twin in sector order wins, and the link the
    // first pass gave sector 2's wall survives because this pass never sets it again.
    linkOppositeWalls(map, 0);
    EXPECT_EQ(map.walls[east].nextWall, twin1);
    EXPECT_EQ(map.walls[east].nextSector, 1);
    EXPECT_EQ(map.walls[twin1].nextWall, east);
    EXPECT_EQ(map.walls[twin2].nextWall, east);
}

TEST(BridgeClean, TwoRoomsInOneSectorBecomeTwoSectors) {
    LogCapture cap;
    SectorMap map;
    addModelSector(map, {squareLoop(0, 0, 100), squareLoop(200, 0, 100)}, -64, 0);
    map.sectors[0].ceiling.slope = 3.0;
    map.sectors[0].floor.surface.texture = 0;
    map.mapVersion = "Build v7";
    bridgeClean(map);
    ASSERT_EQ(map.numSectors, 2);
    ASSERT_EQ(map.numWalls, 8);
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        const Sector& sector = map.sectors[size_t(s)];
        EXPECT_EQ(sector.wallPtr, 4 * s);
        EXPECT_EQ(sector.wallNum, 4);
        EXPECT_EQ(sector.ceiling.z, -64);
        EXPECT_EQ(sector.ceiling.slope, 3.0);
        EXPECT_EQ(sector.floor.surface.texture, 0);
        const int pivot[4] = {0, 0, 100, 0};
        EXPECT_TRUE(std::equal(pivot, pivot + 4, sector.pivot));
    }
    // The eastern room reaches further east and comes first, from its (300, 0) corner.
    EXPECT_EQ(map.walls[0].x, 300);
    EXPECT_EQ(map.walls[0].y, 0);
    EXPECT_EQ(map.walls[4].x, 100);
    for (int w = 0; w < 8; ++w) EXPECT_EQ(map.walls[size_t(w)].pt2, (w / 4) * 4 + (w + 1) % 4);
    EXPECT_EQ(map.mapVersion, "Build v7");
    EXPECT_TRUE(cap.has("numSectors: 2 (+1)\n")) << cap.text;
    EXPECT_TRUE(cap.has("numWalls: 8\n")) << cap.text;
    EXPECT_EQ(gLog.indent, 0);
}

TEST(BridgeClean, SharedEdgesAreLinkedBothWaysAndPillarsNot) {
    LogCapture cap;
    SectorMap map;
    addModelSector(map, {squareLoop(0, 0, 100), squareLoop(25, 25, 50, false)}, -64, 0);
    addModelSector(map, {squareLoop(100, 0, 100)}, -64, 0);
    bridgeClean(map);
    ASSERT_EQ(map.numSectors, 2);
    ASSERT_EQ(map.numWalls, 12);
    // Sector 0: outer walls 0..3 from (100, 0), so wall 0 runs (100,0)->(100,100); the pillar
    // follows as walls 4..7. Sector 1 starts at (200, 0): wall 10 runs (100,100)->(100,0).
    EXPECT_EQ(map.walls[0].nextWall, 10);
    EXPECT_EQ(map.walls[0].nextSector, 1);
    EXPECT_EQ(map.walls[10].nextWall, 0);
    EXPECT_EQ(map.walls[10].nextSector, 0);
    for (int w = 4; w < 8; ++w) EXPECT_EQ(map.walls[size_t(w)].nextWall, -1) << w;
    EXPECT_EQ(map.sectors[0].wallNum, 8);
    EXPECT_TRUE(cap.has("numSectors: 2\n")) << cap.text;
}

TEST(BridgeClean, NonOverlappingHeightsAreLinkedByTheSecondPass) {
    LogCapture cap;
    SectorMap map;
    addModelSector(map, {squareLoop(0, 0, 100)}, -64, 0);
    addModelSector(map, {squareLoop(100, 0, 100)}, 0, 64);
    bridgeClean(map);
    EXPECT_EQ(map.walls[0].nextWall, 6);
    EXPECT_EQ(map.walls[6].nextWall, 0);
    // The first pass alone leaves them apart.
    for (Wall& w : map.walls) w.nextWall = w.nextSector = -1;
    linkOppositeWalls(map, 1);
    EXPECT_EQ(map.walls[0].nextWall, -1);
    EXPECT_EQ(map.walls[6].nextWall, -1);
}

TEST(BridgeClean, CollapsedSectorsAreLostInScalingAtVerbosityOne) {
    for (int verbosity : {0, 1}) {
        SCOPED_TRACE(verbosity);
        LogCapture cap(verbosity);
        SectorMap map;
        addModelSector(map, {{{5, 0}, {5, 10}, {5, 20}}});  // width 0
        addModelSector(map, {squareLoop(0, 0, 100)});
        bridgeClean(map);
        EXPECT_EQ(map.numSectors, 1);
        EXPECT_EQ(cap.has("Sector[0] lost in scaling."), verbosity == 1) << cap.text;
        EXPECT_EQ(cap.warnings(), 0);
        EXPECT_TRUE(cap.has("numSectors: 1 (-1)\n")) << cap.text;
        EXPECT_TRUE(cap.has("numWalls: 4 (-3)\n")) << cap.text;
    }
}

TEST(BridgeClean, KeepsNamesMasksEntitiesAndTheHeader) {
    LogCapture cap;
    SectorMap map;
    addModelSector(map, {squareLoop(0, 0, 100)});
    map.walls[2].main.texture = mapAddName(map, "17");
    map.masks.push_back(Mask{});
    map.masks[0].zTop = 9;
    map.numMasks = 1;
    map.entities.push_back(Entity{});
    map.entities[0].classname = mapAddName(map, "info_player_start");
    map.numEntities = 1;
    map.mapVersion = "Build v6.03";
    map.paletteName = "blood.pal";
    map.startX = 12.0;
    bridgeClean(map);
    ASSERT_EQ(map.numWalls, 4);
    EXPECT_STREQ(mapName(map, map.walls[1].main.texture), "17");  // rotated by one
    EXPECT_STREQ(mapName(map, map.entities[0].classname), "info_player_start");
    EXPECT_EQ(map.numMasks, 1);
    EXPECT_EQ(map.masks[0].zTop, 9);
    EXPECT_EQ(map.paletteName, "blood.pal");
    EXPECT_EQ(map.mapVersion, "Build v6.03");
    EXPECT_EQ(map.startX, 12.0);
    EXPECT_TRUE(cap.has("numMasks: 1\n")) << cap.text;
    EXPECT_TRUE(cap.has("numEntities: 1\n")) << cap.text;
}

TEST(BridgeClean, EveryLoopDiscardedLeavesNoSector) {
    LogCapture cap;
    SectorMap map;
    addModelSector(map, {squareLoop(0, 0, 100, false)});
    bridgeClean(map);
    EXPECT_EQ(map.numSectors, 0);
    EXPECT_EQ(map.numWalls, 0);
    EXPECT_TRUE(cap.has("Discarded sector[0]")) << cap.text;
    EXPECT_EQ(gLog.indent, 0);
}

TEST(BridgeClean, EmptyMapIsLeftAsItIs) {
    LogCapture cap;
    SectorMap map;
    map.mapVersion = "Build v7";
    bridgeClean(map);
    EXPECT_EQ(map.mapVersion, "Build v7");
    EXPECT_TRUE(cap.has("bridgeClean")) << cap.text;
    EXPECT_FALSE(cap.has("numSectors")) << cap.text;
    EXPECT_EQ(gLog.indent, 0);
}

TEST(BridgeClean, MapsBeyondTheSixteenBitLinksAreRefused) {
    LogCapture cap;
    SectorMap map;
    addModelSector(map, {squareLoop(0, 0, 100)});
    map.walls.resize(32768);
    map.numWalls = 32768;
    map.mapVersion = "Doom";
    bridgeClean(map);
    EXPECT_EQ(cap.errors(), 1);
    EXPECT_TRUE(cap.has("32768 walls")) << cap.text;
    EXPECT_EQ(map.numWalls, 0);
    EXPECT_TRUE(map.mapVersion.empty());
    EXPECT_EQ(gLog.indent, 0);
}

// Sectors whose wall ranges overlap are each copied whole; the copies that would take the
// result past 32767 walls are left out, so every 16-bit link of the result stays valid.
TEST(BridgeClean, OverlappingSectorsNeverOutgrowTheSixteenBitLinks) {
    LogCapture cap;
    SectorMap map;
    ModelLoop circle;
    for (int i = 0; i < 1000; ++i) {
        const double a = 2 * 3.141592653589793 * i / 1000;
        circle.push_back({int(std::lround(20000 * std::cos(a))), int(std::lround(20000 * std::sin(a)))});
    }
    addModelSector(map, {circle});
    for (int copy = 1; copy < 40; ++copy) map.sectors.push_back(map.sectors[0]);
    map.numSectors = int32_t(map.sectors.size());
    bridgeClean(map);
    EXPECT_EQ(map.numSectors, 32);
    EXPECT_EQ(map.numWalls, 32000);
    EXPECT_EQ(cap.warnings(), 8) << cap.text;
    EXPECT_TRUE(cap.has("Sector[32] left out: the cleaned map would exceed 32767 walls or sectors."))
        << cap.text;
    for (const Sector& s : map.sectors) {
        EXPECT_GE(s.wallPtr, 0);
        EXPECT_LE(s.wallPtr + s.wallNum, map.numWalls);
    }
    for (const Wall& w : map.walls) {
        EXPECT_GE(w.pt2, 0);
        EXPECT_LT(w.pt2, map.numWalls);
    }
}

TEST(SectorSize, BoundingBoxOfTheStartPoints) {
    SectorMap map;
    addModelSector(map, {{{-10, 5}, {30, 5}, {30, 25}}});
    addModelSector(map, {{{0, 0}}});
    double w = -1, h = -1;
    sectorSize(map, 0, w, h);
    EXPECT_EQ(w, 40.0);
    EXPECT_EQ(h, 20.0);
    for (int s : {1, 2, -1}) {
        double w2 = -1, h2 = -1;
        sectorSize(map, s, w2, h2);
        EXPECT_EQ(w2, -1.0) << s;
        EXPECT_EQ(h2, -1.0) << s;
    }
}
