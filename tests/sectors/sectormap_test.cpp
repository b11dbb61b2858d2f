#include "sectors/sectormap.h"

#include <gtest/gtest.h>

#include <string>

TEST(SectorMapNames, OneEntryPerNameWhateverItsCase) {
    SectorMap map;
    const int32_t first = mapAddName(map, "Brick");
    const int32_t again = mapAddName(map, "BRICK");
    const int32_t other = mapAddName(map, "f_brick");
    EXPECT_EQ(first, 0);
    EXPECT_EQ(again, first);
    EXPECT_NE(other, first);
    EXPECT_EQ(map.names.count, 2u);
    EXPECT_STREQ(mapName(map, again), "Brick");  // spelled as first met
    EXPECT_STREQ(mapName(map, other), "f_brick");
    EXPECT_EQ(mapName(map, -1), nullptr);
}

TEST(SectorMapClear, EmptiesEverythingAndMayRunTwice) {
    SectorMap map;
    map.sectors.resize(2);
    map.walls.resize(8);
    map.areas.resize(1);
    map.areas[0].shapes.resize(1);
    map.areas[0].shapes[0].vertices.resize(3);
    map.masks.resize(1);
    map.entities.resize(1);
    map.numSectors = 2, map.numWalls = 8, map.numAreas = 1, map.numMasks = 1, map.numEntities = 1;
    map.mapVersion = "Build v7";
    map.paletteName = "palette.dat";
    map.startX = 3.0, map.startY = 4.0;
    mapAddName(map, "0");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        mapClear(map);
        EXPECT_TRUE(map.sectors.empty() && map.walls.empty() && map.areas.empty() &&
                    map.masks.empty() && map.entities.empty());
        EXPECT_EQ(map.numSectors + map.numWalls + map.numAreas + map.numMasks + map.numEntities, 0);
        EXPECT_TRUE(map.mapVersion.empty());
        EXPECT_TRUE(map.paletteName.empty());
        EXPECT_EQ(map.names.count, 0u);
        EXPECT_EQ(map.startX, 0.0);
        EXPECT_EQ(map.startY, 0.0);
    }
    // A cleared map is reusable: the first name added is at offset 0 again.
    EXPECT_EQ(mapAddName(map, "sky"), 0);
}
