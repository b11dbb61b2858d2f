#include "convert/lights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/logcapture.h"
#include "sectors/modelmaps.h"
#include "sectors/sectormap.h"
#include "support/area.h"
#include "support/settings.h"

namespace {

// The value of `key` among the keys, or "" when absent.
std::string keyOf(const std::vector<EntityKey>& keys, const std::string& key) {
    for (const EntityKey& k : keys)
        if (k.key == key) return k.value;
    return "";
}

// Sectors of the given brightness (below 0: unknown), each with one area holding a triangle.
SectorMap litSectors(const std::vector<float>& lights) {
    SectorMap map;
    for (size_t s = 0; s < lights.size(); ++s) {
        Sector sector;
        sector.light = lights[s];
        map.sectors.push_back(sector);
        Area area;
        area.sector = int(s);
        addShape(area, {Vertex{{0, 0}, {}}, Vertex{{0, 10}, {}}, Vertex{{10, 0}, {}}});
        map.areas.push_back(area);
    }
    map.numSectors = int32_t(map.sectors.size());
    map.numAreas = int32_t(map.areas.size());
    return map;
}

struct Quake1Flag {
    int saved = gSettings.flags;
    explicit Quake1Flag(bool on) { gSettings.flags = on ? (saved | FlagQuake1) : (saved & ~FlagQuake1); }
    ~Quake1Flag() { gSettings.flags = saved; }
};

}  // namespace

TEST(MinimumLightValue, FollowsTheBrightnessOnEachTargetsScale) {
    struct Row {
        double brightness;
        const char* quake1;
        const char* quake2;
    } rows[] = {
        {1.0, "255", "1"},       {144.0 / 255.0, "144", "0.565"}, {0.5, "128", "0.5"},
        {0.05, "26", "0.1"},     {0.0, "26", "0.1"},              {-1.0, "26", "0.1"},
        {2.0, "255", "1"},       {NAN, "26", "0.1"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.brightness);
        EXPECT_EQ(minimumLightValue(r.brightness, true), r.quake1);
        EXPECT_EQ(minimumLightValue(r.brightness, false), r.quake2);
    }
}

// The world's areas go into groups of one value, one group per run of them in their order (the
// order the compiler then sees); a sector of unknown brightness takes the world's value; a brush
// entity there before gets the value of its brightest sector and keeps a value it has.
TEST(LightSectors, GroupsTheBrushesOfEachBrightness) {
    for (const bool quake1 : {false, true}) {
        SCOPED_TRACE(quake1 ? "Quake I" : "Quake II");
        LogCapture cap;  // before the flag: it resets the settings
        Quake1Flag flag(quake1);
        SectorMap map = litSectors({1.0f, 0.5f, 0.5f, -1.0f, 0.75f, 0.25f});
        Entity door;
        door.brushes = true;
        door.classname = mapAddName(map, "func_door");
        Entity wall = door;
        wall.keys.push_back({"_minlight", "7"});
        map.entities = {door, wall};
        map.numEntities = 2;
        map.areas[0].entity = 0;  // the door spans a full-light sector and a 0.75 one
        map.areas[4].entity = 0;
        map.areas[5].entity = 1;  // a key of its own is kept
        Area empty;                // an area that converted to nothing joins no group
        empty.sector = 0;
        map.areas.push_back(empty);
        map.numAreas = int32_t(map.areas.size());

        EXPECT_EQ(lightSectors(map), 2);  // sectors 1 and 2 in one run, then 3; 0, 4 and 5 in entities
        ASSERT_EQ(map.numEntities, 4);
        const Entity& group = map.entities[2];
        EXPECT_TRUE(group.brushes);
        EXPECT_STREQ(mapName(map, group.classname), "func_group");
        EXPECT_EQ(keyOf(group.keys, "_minlight"), quake1 ? "128" : "0.5");
        EXPECT_EQ(keyOf(map.entities[3].keys, "_minlight"), quake1 ? "26" : "0.1");
        EXPECT_EQ(map.areas[1].entity, 2);
        EXPECT_EQ(map.areas[2].entity, 2);
        EXPECT_EQ(map.areas[3].entity, 3);
        EXPECT_EQ(map.areas[6].entity, -1);
        EXPECT_EQ(keyOf(map.entities[0].keys, "_minlight"), quake1 ? "255" : "1");
        EXPECT_EQ(map.entities[1].keys.size(), 1u);
        EXPECT_EQ(keyOf(map.worldKeys, "_minlight"), quake1 ? "26" : "0.1");
        EXPECT_EQ(keyOf(map.worldKeys, "_sunlight"), "");  // no sky
    }
}

// Areas of one value with another between them make two groups: the brushes keep their order.
TEST(LightSectors, RunsKeepTheAreasInOrder) {
    LogCapture cap;
    SectorMap map = litSectors({0.5f, 1.0f, 0.5f});
    EXPECT_EQ(lightSectors(map), 3);
    EXPECT_EQ(map.areas[0].entity, 0);
    EXPECT_EQ(map.areas[1].entity, 1);
    EXPECT_EQ(map.areas[2].entity, 2);
    EXPECT_EQ(keyOf(map.entities[2].keys, "_minlight"), "0.5");
}

// A sky ceiling adds a little sun; world keys set before are kept.
TEST(LightSectors, SkySectorsAddSunAndWorldKeysAreKept) {
    LogCapture cap;
    SectorMap map = litSectors({0.8f, 0.3f});
    map.sectors[0].ceiling.sky = true;
    map.worldKeys.push_back({"_minlight", "0.3"});
    EXPECT_EQ(lightSectors(map), 2);
    EXPECT_EQ(keyOf(map.worldKeys, "_minlight"), "0.3");
    EXPECT_EQ(keyOf(map.worldKeys, "_sunlight"), "20");
    EXPECT_EQ(keyOf(map.worldKeys, "_sun_mangle"), "45 -60 0");
}

// A mask takes the brighter of the sectors whose wall holds it, the one left when the other was
// cut off, or the one around it when no wall holds it.
TEST(MaskBrightness, TheSectorsItStandsBetween) {
    SectorMap map;
    addModelSector(map, {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}});    // 0: west room
    addModelSector(map, {{{100, 0}, {200, 0}, {200, 100}, {100, 100}}});  // 1: east room
    map.sectors[0].light = 0.25f, map.sectors[1].light = 0.75f;
    for (int w = 0; w < map.numWalls; ++w) {  // the shared wall x = 100 joins them
        Wall& wall = map.walls[size_t(w)];
        const Wall& end = map.walls[size_t(wall.pt2)];
        if (wall.x == 100 && end.x == 100) wall.nextSector = int16_t(w < 4 ? 1 : 0);
    }
    struct Row {
        const char* name;
        double x1, y1, x2, y2;
        float want;
    } rows[] = {
        {"on the shared wall", 100, 20, 100, 80, 0.75f},
        {"on the shared wall, reversed", 100, 100, 100, 0, 0.75f},
        {"on a wall with no other side", 0, 0, 0, 100, 0.25f},
        {"inside a room, on no wall", 50, 10, 50, 90, 0.25f},
        {"beside the shared wall", 101, 20, 101, 80, 0.75f},  // no wall: the room around it
        {"outside every room", 300, 0, 300, 100, -1.0f},
        {"of no length", 100, 50, 100, 50, -1.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Mask mask;
        mask.x1 = r.x1, mask.y1 = r.y1, mask.x2 = r.x2, mask.y2 = r.y2;
        EXPECT_EQ(maskBrightness(map, mask), r.want);
    }
}
