#include "sectors/buildbridge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/buildwriter.h"
#include "fixtures/logcapture.h"
#include "maps/buildmap.h"
#include "sectors/sectormap.h"
#include "support/settings.h"

namespace {

const BuildLoop kWest = {{0, 0}, {1024, 0}, {1024, 1024}, {0, 1024}};
const BuildLoop kEast = {{1024, 0}, {2048, 0}, {2048, 1024}, {1024, 1024}};

// Two rooms sharing the edge x = 1024, linked in the file. West: ceiling -8192, floor 0; east:
// ceiling -4096, floor -1024.
BuildMap twoRooms() {
    BuildMap map;
    map.version = 7;
    addSector(map, kWest, -8192, 0);
    addSector(map, kEast, -4096, -1024);
    linkWallsAt(map, 1024, 0, 1024, 1024);
    return map;
}

std::string name(const SectorMap& map, int32_t ref) {
    const char* n = mapName(map, ref);
    return n ? n : "<none>";
}

std::vector<std::string> allNames(const SectorMap& map) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < map.names.count; ++i) out.push_back(listGet(map.names, int(i)));
    return out;
}

}  // namespace

TEST(BridgeBuildMap, PlanesFromStatBitsAndHeinum) {
    struct Case {
        const char* name;
        uint16_t stat;
        int16_t heinum;
        double slope;
        double scale;
    };
    const Case cases[] = {
        {"sloped", 2, 512, 512.0, 1.0},
        {"sloped bit, heinum 0", 2, 0, 0.0, 1.0},
        {"heinum without the bit", 0, 512, 0.0, 1.0},
        {"negative heinum", 2 | 8, -300, -300.0, 0.5},
        {"half scale only", 8, 77, 0.0, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture cap;
        BuildMap b;
        b.version = 7;
        addSector(b, kWest, -8192, 0);
        b.sectors[0].ceilingStat = c.stat;
        b.sectors[0].ceilingHeinum = c.heinum;
        b.sectors[0].floorStat = c.stat;
        b.sectors[0].floorHeinum = c.heinum;
        SectorMap map;
        bridgeBuildMap(b, map);
        ASSERT_EQ(map.numSectors, 1);
        for (const Plane* p : {&map.sectors[0].ceiling, &map.sectors[0].floor}) {
            EXPECT_EQ(p->slope, c.slope);
            EXPECT_EQ(p->surface.scaleX, c.scale);
            EXPECT_EQ(p->surface.scaleY, c.scale);
            EXPECT_EQ(p->surface.offsetX, 0.0);
        }
        EXPECT_EQ(map.sectors[0].ceiling.z, -8192);
    }
}

TEST(BridgeBuildMap, WallsCopyGeometryAndNameTheirTiles) {
    LogCapture cap;
    BuildMap b = twoRooms();
    const int west = findWall(b, 1024, 0, 1024, 1024);
    const int east = findWall(b, 1024, 1024, 1024, 0);
    b.walls[size_t(west)].picnum = 5;
    b.walls[size_t(west)].cstat = 2;  // lower part from the other side
    b.walls[size_t(east)].picnum = 9;
    b.walls[size_t(east)].overPicnum = 12;
    b.walls[size_t(east)].cstat = 0x10;  // masked
    SectorMap map;
    bridgeBuildMap(b, map);
    ASSERT_EQ(map.numWalls, 8);
    const Wall& w = map.walls[size_t(west)];
    EXPECT_EQ(w.x, 1024);
    EXPECT_EQ(w.pt2, b.walls[size_t(west)].point2);
    EXPECT_EQ(w.nextWall, -1);  // the file's links are not taken over
    EXPECT_EQ(w.nextSector, -1);
    EXPECT_EQ(name(map, w.main.texture), "5");
    EXPECT_EQ(name(map, w.lower.texture), "9");
    EXPECT_EQ(w.middle.texture, -1);
    EXPECT_EQ(w.main.offsetX, 1.0);
    EXPECT_EQ(w.middle.offsetY, 1.0);
    EXPECT_EQ(w.lower.scaleX, 1.0);
    const Wall& e = map.walls[size_t(east)];
    EXPECT_EQ(name(map, e.middle.texture), "{12");  // the mask's cut-out name
    EXPECT_EQ(name(map, e.lower.texture), "9");  // no bit 1: its own tile
}

TEST(BridgeGetMasks, MaskedAndOneWayWallsWithBothLinks) {
    struct Case {
        const char* name;
        uint16_t cstat;
        bool linked;
        bool mask;
        bool middle;
    };
    const Case cases[] = {
        {"masked", 0x10, true, true, true},
        {"one-way", 0x20, true, true, false},
        {"masked, one-sided", 0x10, false, false, true},
        {"plain two-sided", 0x02, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture cap(3);
        BuildMap b;
        b.version = 7;
        addSector(b, kWest, -8192, 0);
        addSector(b, kEast, -4096, -1024);
        if (c.linked) linkWallsAt(b, 1024, 0, 1024, 1024);
        const int w = findWall(b, 1024, 0, 1024, 1024);
        b.walls[size_t(w)].cstat = c.cstat;
        b.walls[size_t(w)].overPicnum = 33;
        SectorMap map;
        bridgeBuildMap(b, map);
        EXPECT_EQ(map.walls[size_t(w)].middle.texture != -1, c.middle);
        ASSERT_EQ(map.numMasks, c.mask ? 1 : 0);
        ASSERT_EQ(map.masks.size(), size_t(map.numMasks));
        EXPECT_EQ(cap.has("wall[" + std::to_string(w) + "] converted to mask."), c.mask);
        if (!c.mask) continue;
        const Mask& m = map.masks[0];
        EXPECT_EQ(name(map, m.surface.texture), "{33");  // cut out: index 255 is transparent
        EXPECT_EQ(m.surface.offsetX, 0.0);
        EXPECT_EQ(m.x1, 1024.0);
        EXPECT_EQ(m.y1, 0.0);
        EXPECT_EQ(m.x2, 1024.0);
        EXPECT_EQ(m.y2, 1024.0);
        EXPECT_EQ(m.zTop, -4096);    // the lower ceiling
        EXPECT_EQ(m.zBottom, -1024); // the higher floor
    }
}

TEST(BridgeBuildMap, VersionAndPalette) {
    struct Case {
        int32_t version;
        const char* mapVersion;
        const char* palette;
    };
    const Case cases[] = {
        {3, "Build v3", "palette.dat"},  {7, "Build v7", "palette.dat"},
        {8, "Build v8", "palette.dat"},  {9, "Build v9", "palette.dat"},
        {0x0600, "Build v6.00", "blood.pal"},
        {0x0603, "Build v6.03", "blood.pal"}, {0x0700, "Build v7.00", "blood.pal"},
        {2, "", ""},                     {0x0702, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        LogCapture cap;
        BuildMap b;
        addSector(b, kWest, -8192, 0);
        b.version = c.version;
        SectorMap map;
        bridgeBuildMap(b, map);
        EXPECT_EQ(map.mapVersion, c.mapVersion);
        EXPECT_EQ(map.paletteName, c.palette);
    }
}

TEST(BridgeBuildMap, PlayerStartIsTheOnlyEntity) {
    struct Case {
        int16_t ang;
        float angle;
    };
    for (const Case& c : {Case{0, 360.0f}, Case{512, 270.0f}, Case{1024, 180.0f}, Case{100, 342.0f}}) {
        SCOPED_TRACE(c.ang);
        LogCapture cap;
        BuildMap b;
        b.version = 7;
        addSector(b, kWest, -8192, 0);
        addSprite(b, 10, 10, 0, 0);  // sprites are not carried over
        b.posX = 512;
        b.posY = -256;
        b.posZ = -4096;
        b.ang = c.ang;
        SectorMap map;
        bridgeBuildMap(b, map);
        ASSERT_EQ(map.numEntities, 1);
        const Entity& e = map.entities[0];
        EXPECT_EQ(e.x, 512.0);
        EXPECT_EQ(e.y, -256.0);
        EXPECT_EQ(e.z, -4096.0);
        EXPECT_EQ(e.angle, c.angle);
        EXPECT_EQ(name(map, e.classname), "info_player_start");
        EXPECT_EQ(map.startX, 512.0);
        EXPECT_EQ(map.startY, -256.0);
    }
}

TEST(BridgeBuildMap, NamesInTheirOrderEachOnce) {
    LogCapture cap;
    BuildMap b = twoRooms();
    b.sectors[0].ceilingPicnum = 3;
    b.sectors[0].floorPicnum = -2;
    b.sectors[1].ceilingPicnum = 3;
    b.sectors[1].floorPicnum = 4;
    const int w = findWall(b, 1024, 0, 1024, 1024);
    b.walls[size_t(w)].cstat = 0x12;
    b.walls[size_t(w)].overPicnum = 8;
    b.walls[0].picnum = 6;
    const int e = findWall(b, 1024, 1024, 1024, 0);
    b.walls[size_t(e)].picnum = 7;
    b.walls[size_t(e)].cstat = 0x20;
    b.walls[size_t(e)].overPicnum = 9;  // mask only: its name comes after the walls' names
    SectorMap map;
    bridgeBuildMap(b, map);
    EXPECT_EQ(allNames(map), (std::vector<std::string>{"3", "-2", "4", "6", "0", "{8", "7", "{9",
                                                       "info_player_start"}));

    BuildMap plain;
    plain.version = 7;
    addSector(plain, kWest, -8192, 0);
    bridgeBuildMap(plain, map);
    EXPECT_EQ(allNames(map), (std::vector<std::string>{"0", "info_player_start"}));
}

TEST(BridgeBuildMap, EmptyRecordGivesAnEmptyMap) {
    LogCapture cap;
    SectorMap map;
    map.mapVersion = "old";
    BuildMap b;
    b.version = 7;
    bridgeBuildMap(b, map);
    EXPECT_EQ(map.numSectors, 0);
    EXPECT_TRUE(map.mapVersion.empty());
    EXPECT_EQ(map.numEntities, 0);
}

// Links from the file that point outside their arrays are treated as absent, with a warning
// naming the wall or sector, and nothing is read outside the records.
TEST(BridgeBuildMap, OutOfRangeFileLinksAreAbsent) {
    struct Case {
        const char* name;
        void (*mutate)(BuildMap&, int wall);
        const char* warning;
        bool mask;
        int lowerTile;
    };
    const Case cases[] = {
        {"nextWall beyond", [](BuildMap& b, int w) { b.walls[size_t(w)].nextWall = 20000; },
         "links to wall 20000, outside the map's 8 walls", false, 5},
        {"nextWall negative", [](BuildMap& b, int w) { b.walls[size_t(w)].nextWall = -7; },
         "links to wall -7", false, 5},
        {"nextSector beyond", [](BuildMap& b, int w) { b.walls[size_t(w)].nextSector = 2; },
         "no mask made", false, 9},
        {"other side's sector beyond",
         [](BuildMap& b, int w) { b.walls[size_t(b.walls[size_t(w)].nextWall)].nextSector = 99; },
         "no mask made", false, 9},
        {"point2 beyond", [](BuildMap& b, int w) { b.walls[size_t(w)].point2 = 8; },
         "no mask made", false, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture cap;
        BuildMap b = twoRooms();
        const int w = findWall(b, 1024, 0, 1024, 1024);
        const int e = findWall(b, 1024, 1024, 1024, 0);
        b.walls[size_t(w)].picnum = 5;
        b.walls[size_t(e)].picnum = 9;
        b.walls[size_t(w)].cstat = 0x12;
        c.mutate(b, w);
        SectorMap map;
        bridgeBuildMap(b, map);
        EXPECT_EQ(map.numWalls, 8);
        EXPECT_EQ(map.numMasks, c.mask ? 1 : 0);
        EXPECT_EQ(name(map, map.walls[size_t(w)].lower.texture), std::to_string(c.lowerTile));
        EXPECT_TRUE(cap.has(c.warning)) << cap.text;
        EXPECT_TRUE(cap.has("Wall[" + std::to_string(w) + "]")) << cap.text;
        EXPECT_GE(cap.warnings(), 1);
    }
}

TEST(BridgeBuildMap, SectorWallRangeOutsideTheWallsIsDropped) {
    for (int wallPtr : {-3, 6, 200}) {
        SCOPED_TRACE(wallPtr);
        LogCapture cap;
        BuildMap b = twoRooms();
        b.sectors[1].wallPtr = int16_t(wallPtr);
        SectorMap map;
        bridgeBuildMap(b, map);
        EXPECT_EQ(map.sectors[1].wallNum, 0);
        EXPECT_EQ(map.sectors[0].wallNum, 4);
        EXPECT_TRUE(cap.has("Sector[1] names 4 walls from wall " + std::to_string(wallPtr))) << cap.text;
    }
}

TEST(BridgeBuildMap, HeaderCountsBeyondTheRecordsAreClamped) {
    LogCapture cap;
    BuildMap b = twoRooms();
    b.numWalls = 500;
    b.numSectors = 50;
    SectorMap map;
    bridgeBuildMap(b, map);
    EXPECT_EQ(map.numWalls, 8);
    EXPECT_EQ(map.numSectors, 2);
}

TEST(BridgeBuildMap, SpritesThroughTheUserTableAndShadeLight) {
    LogCapture cap;
    ASSERT_EQ(thingTableParse(gSettings.thingTable,
                              "tile:1405 monster_army\n"
                              "tile:51 light light 180\n",
                              "table"),
              0);
    BuildMap b;
    b.version = 7;
    addSector(b, kWest, -32768, 0);   // 128 units high
    addSector(b, kEast, -1024, 0);    // 4 units high
    b.sectors[0].floorShade = 8;
    b.sectors[1].floorShade = -5;     // brighter than full counts as full
    addSprite(b, 512, 512, 0, 0, 1405);
    b.sprites.back().ang = 512;
    addSprite(b, 256, 256, -2048, 0, 51);
    addSprite(b, 1500, 512, 0, 1, 1405);  // in a room too low: the middle of it
    addSprite(b, 600, 600, 0, 0, 7);      // not in the table
    addSprite(b, 600, 600, 0, 9, 1405);   // names no sector
    SectorMap map;
    bridgeBuildMap(b, map, 32);
    ASSERT_EQ(map.numEntities, 4);  // the start and three sprites
    const Entity& trooper = map.entities[1];
    EXPECT_EQ(name(map, trooper.classname), "monster_army");
    EXPECT_EQ(trooper.x, 512.0);
    EXPECT_EQ(trooper.y, 512.0);
    EXPECT_EQ(trooper.z, -24.0 * 256);  // 24 units above its z
    EXPECT_EQ(trooper.angle, 270.0f);
    const Entity& lamp = map.entities[2];
    EXPECT_EQ(name(map, lamp.classname), "light");
    EXPECT_EQ(lamp.z, -2048.0 - 24.0 * 256);
    ASSERT_EQ(lamp.keys.size(), 1u);
    EXPECT_EQ(lamp.keys[0].value, "180");
    EXPECT_EQ(map.entities[3].z, -512.0);  // halfway between floor 0 and ceiling -1024
    EXPECT_TRUE(cap.has("Sprite[4] (monster_army) names sector 9, outside the map's 2 sectors; left out.")) << cap.text;
    EXPECT_TRUE(cap.has("1 thing(s) without an entity class")) << cap.text;
    EXPECT_FLOAT_EQ(map.sectors[0].light, 1.0f - 8.0f / 32.0f);
    EXPECT_FLOAT_EQ(map.sectors[1].light, 1.0f);
}
