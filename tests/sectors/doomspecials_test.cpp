// Line specials: which Doom and Hexen specials open doors, lower lifts, teleport and end the
// level, with Doom's speeds and waits; the bridge's door and lift entities on a small level, the
// next level's name of an exit, and specials whose targets are missing or broken.
#include "sectors/doomspecials.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/doomwriter.h"
#include "fixtures/logcapture.h"
#include "maps/doomlevel.h"
#include "sectors/doombridge.h"
#include "sectors/sectormap.h"
#include "support/settings.h"

namespace {

DoomLineDef doomLine(int special, int tag) {
    DoomLineDef l;
    l.special = int16_t(special);
    l.tag = int16_t(tag);
    return l;
}

// A Hexen line: its action and arguments, its activation (bits 10-12) and repeat bit.
DoomLineDef hexenLine(int action, std::vector<int> args, int spac, bool repeat) {
    DoomLineDef l;
    l.action = action;
    for (size_t k = 0; k < args.size() && k < 5; ++k) l.args[k] = args[k];
    l.lineFlags = int16_t((spac << 10) | (repeat ? 0x200 : 0));
    return l;
}

TEST(LineSpecials, DoomAndHexenSpecialsAsDoomRunsThem) {
    struct Case {
        const char* what;
        DoomLineDef line;
        bool hexen;
        SpecialAction action;
        SpecialActivation activation;
        bool repeat;
        int tag;
        double speed, wait;  // units a second, seconds (-1: stays)
        SpecialKey key;
    };
    const double doorWait = 150.0 / 35.0;
    const Case cases[] = {
        {"DR door", doomLine(1, 5), false, ActionDoor, ActivateManual, true, 0, 70, doorWait, KeyNone},
        {"D1 red door stays", doomLine(33, 0), false, ActionDoor, ActivateManual, false, 0, 70, -1, KeyRed},
        {"DR yellow door", doomLine(27, 0), false, ActionDoor, ActivateManual, true, 0, 70, doorWait, KeyYellow},
        {"W1 door stays", doomLine(2, 7), false, ActionDoor, ActivateWalk, false, 7, 70, -1, KeyNone},
        {"SR blazing door", doomLine(114, 3), false, ActionDoor, ActivateSwitch, true, 3, 280, doorWait, KeyNone},
        {"GR door", doomLine(46, 3), false, ActionDoor, ActivateGun, true, 3, 70, -1, KeyNone},
        {"WR lift", doomLine(88, 4), false, ActionLift, ActivateWalk, true, 4, 140, 3, KeyNone},
        {"S1 blazing lift", doomLine(122, 4), false, ActionLift, ActivateSwitch, false, 4, 280, 3, KeyNone},
        {"W1 teleport", doomLine(39, 9), false, ActionTeleport, ActivateWalk, false, 9, 0, -1, KeyNone},
        {"S1 exit", doomLine(11, 0), false, ActionExit, ActivateSwitch, false, 0, 0, -1, KeyNone},
        {"Door_Raise by tag", hexenLine(12, {6, 16, 150}, 1, true), true, ActionDoor, ActivateSwitch, true, 6, 70,
         doorWait, KeyNone},
        {"Door_Open manual", hexenLine(11, {0, 64}, 1, false), true, ActionDoor, ActivateManual, false, 0, 280, -1,
         KeyNone},
        {"Door_LockedRaise blue skull", hexenLine(13, {0, 16, 0, 5}, 1, true), true, ActionDoor, ActivateManual, true,
         0, 70, -1, KeyBlue},
        {"Plat_DownWaitUpStay", hexenLine(62, {8, 32, 105}, 0, true), true, ActionLift, ActivateWalk, true, 8, 140, 3,
         KeyNone},
        {"Teleport by tag", hexenLine(70, {0, 9}, 0, true), true, ActionTeleport, ActivateWalk, true, 9, 0, -1,
         KeyNone},
        {"W1 lower floor to lowest", doomLine(38, 4), false, ActionFloor, ActivateWalk, false, 4, 35, -1, KeyNone},
        {"SR turbo lower floor", doomLine(70, 4), false, ActionFloor, ActivateSwitch, true, 4, 140, -1, KeyNone},
        {"G1 raise floor to ceiling", doomLine(24, 4), false, ActionFloor, ActivateGun, false, 4, 35, -1, KeyNone},
        {"S1 raise floor 32 (platform)", doomLine(14, 4), false, ActionFloor, ActivateSwitch, false, 4, 17.5, -1,
         KeyNone},
        {"Floor_LowerToNearest", hexenLine(22, {8, 16}, 1, false), true, ActionFloor, ActivateSwitch, false, 8, 70,
         -1, KeyNone},
        {"S1 build stairs 8", doomLine(7, 4), false, ActionStairs, ActivateSwitch, false, 4, 8.75, -1, KeyNone},
        {"W1 turbo stairs 16", doomLine(100, 4), false, ActionStairs, ActivateWalk, false, 4, 140, -1, KeyNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineSpecial s;
        ASSERT_TRUE(lineSpecial(c.line, c.hexen, s));
        EXPECT_EQ(s.action, c.action);
        EXPECT_EQ(s.activation, c.activation);
        EXPECT_EQ(s.repeat, c.repeat);
        EXPECT_EQ(s.tag, c.tag);
        EXPECT_NEAR(s.speed, c.speed, 1e-9);
        EXPECT_NEAR(s.wait, c.wait, 1e-9);
        EXPECT_EQ(s.key, c.key);
    }
    // Exits: the secret ones, Hexen's by map number.
    LineSpecial s;
    ASSERT_TRUE(lineSpecial(doomLine(124, 0), false, s));
    EXPECT_TRUE(s.secret);
    ASSERT_TRUE(lineSpecial(hexenLine(74, {12}, 0, false), true, s));
    EXPECT_EQ(s.action, ActionExit);
    EXPECT_EQ(s.newMap, 12);
}

TEST(LineSpecials, SpecialsKeptStatic) {
    const struct {
        const char* what;
        DoomLineDef line;
        bool hexen;
    } cases[] = {
        {"no special", doomLine(0, 0), false},
        {"W1 close door", doomLine(3, 4), false},
        {"W1 light to 255", doomLine(13, 4), false},
        {"WR monster-only teleport", doomLine(126, 4), false},
        {"W1 door with tag 0 (every untagged sector in Doom)", doomLine(2, 0), false},
        {"the Doom number read as Hexen", doomLine(1, 0), true},
        {"Door_Close", hexenLine(10, {3, 16}, 1, false), true},
        {"Door_Raise set off by monsters", hexenLine(12, {3, 16, 150}, 2, true), true},
        {"Plat_DownWaitUpStay without tag", hexenLine(62, {0, 32, 105}, 1, true), true},
        {"W1 raise floor crush", doomLine(56, 4), false},
        {"W1 lower floor with tag 0", doomLine(38, 0), false},
        {"Floor_RaiseByValue without tag", hexenLine(23, {0, 8, 24}, 1, false), true},
        {"Door_Open at speed 0", hexenLine(11, {3, 0}, 1, false), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LineSpecial s;
        EXPECT_FALSE(lineSpecial(c.line, c.hexen, s));
        EXPECT_EQ(s.action, ActionNone);
    }
}

const Entity* entityWithKey(const SectorMap& map, const std::string& key, const std::string& value = "") {
    for (const Entity& e : map.entities)
        for (const EntityKey& k : e.keys)
            if (k.key == key && (value.empty() || k.value == value)) return &e;
    return nullptr;
}

std::string keyOf(const Entity& e, const std::string& key) {
    for (const EntityKey& k : e.keys)
        if (k.key == key) return k.value;
    return "";
}

std::string className(const SectorMap& map, const Entity& e) {
    const char* n = mapName(map, e.classname);
    return n ? n : "";
}

// doomTwoRooms with sector 1 made a closed door (its ceiling on its floor at 16) or a lift
// (floor 48, above sector 0's floor 0), opened from line 6 by `special`.
DoomLevel roomsWith(int special, bool lift) {
    DoomLevel level = doomTwoRooms();
    DoomSector& s = level.sectors[1];
    s.ceilingFlat = "ceil3_5";
    if (lift) s.floorHeight = 48;
    else s.ceilingHeight = s.floorHeight;
    s.tag = 3;
    level.lineDefs[6].special = int16_t(special);
    level.lineDefs[6].tag = 3;
    return level;
}

TEST(DoomSpecialsBridge, DoorIsWrittenOpenWithAMoverOverItsSector) {
    LogCapture cap;
    SectorMap map;
    bridgeStuff(roomsWith(1, false), map, nullptr, "sky1", "map01");
    // The world: the door's ceiling at the lowest neighbouring ceiling (128) less 4.
    ASSERT_EQ(map.numSectors, 2);
    EXPECT_EQ(map.sectors[1].ceiling.z, 124 * -256);
    EXPECT_EQ(map.sectors[1].floor.z, 16 * -256);
    ASSERT_EQ(map.movers.size(), 1u);
    const Mover& m = map.movers[0];
    EXPECT_EQ(map.sectors[1].mover, 0);
    EXPECT_EQ(map.sectors[0].mover, -1);
    EXPECT_FALSE(m.floor);
    EXPECT_EQ(m.zTop, 124 * -256);
    EXPECT_EQ(m.zBottom, 16 * -256);
    const Entity& door = map.entities[size_t(m.entity)];
    EXPECT_TRUE(door.brushes);
    EXPECT_EQ(className(map, door), "func_door");
    EXPECT_EQ(keyOf(door, "angle"), "-1");
    EXPECT_EQ(keyOf(door, "targetname"), "") << "a manual door opens by touch";
    EXPECT_TRUE(cap.has("0 line special(s) left static")) << cap.text;
}

// Things in a door's sector: the door's brush fills it from the floor, so items and monsters
// there are left out (counted) unless the closed door leaves them room; starts and teleport
// destinations stay.
TEST(DoomSpecialsBridge, ThingsInsideAClosedDoorAreLeftOut) {
    for (int gap : {0, 40, 56}) {
        SCOPED_TRACE("door closed " + std::to_string(gap) + " above its floor");
        LogCapture cap;
        DoomLevel level = roomsWith(1, false);
        level.sectors[1].ceilingHeight = int16_t(level.sectors[1].floorHeight + gap);
        addDoomThing(level, 192, -64, 2014);  // a health bonus
        addDoomThing(level, 160, -32, 3004);  // a zombieman
        addDoomThing(level, 224, -96, 14);    // a teleport destination
        SectorMap map;
        bridgeStuff(level, map, nullptr, "sky1", "map01");
        ASSERT_EQ(map.movers.size(), 1u);
        int things = 0;
        for (const Entity& e : map.entities) things += !e.brushes && className(map, e) != "light";
        const bool kept = gap >= 56;
        EXPECT_EQ(things, kept ? 3 : 1);
        EXPECT_EQ(cap.has("2 thing(s) inside closed doors left out"), !kept) << cap.text;
    }
}

TEST(DoomSpecialsBridge, LiftIsWrittenDownWithAPlatOrADoorMovingDown) {
    for (bool fromElsewhere : {false, true}) {
        SCOPED_TRACE(fromElsewhere ? "switch away from the lift" : "switch on the lift's edge");
        LogCapture cap;
        DoomLevel level = roomsWith(fromElsewhere ? 0 : 62, true);
        if (fromElsewhere) level.lineDefs[0].special = 62, level.lineDefs[0].tag = 3;
        addDoomThing(level, 192, -64, 2014);  // a health bonus on the lift
        SectorMap map;
        bridgeStuff(level, map, nullptr, "sky1", "map01");
        const Entity* bonus = nullptr;
        for (const Entity& e : map.entities)
            if (className(map, e) == "item_health_small") bonus = &e;
        ASSERT_NE(bonus, nullptr);
        EXPECT_EQ(bonus->z, (48 + 24) * -256.0) << "on the raised floor, not inside the lift";
        ASSERT_EQ(map.movers.size(), 1u);
        EXPECT_EQ(map.sectors[1].floor.z, 0) << "lowered to sector 0's floor";
        const Mover& m = map.movers[0];
        EXPECT_TRUE(m.floor);
        EXPECT_EQ(m.zTop, 48 * -256);
        EXPECT_EQ(m.zBottom, 0);
        const Entity& lift = map.entities[size_t(m.entity)];
        if (!fromElsewhere) {
            EXPECT_EQ(className(map, lift), "func_plat");
            EXPECT_EQ(keyOf(lift, "height"), "48");
        } else {
            EXPECT_EQ(className(map, lift), "func_door");
            EXPECT_EQ(keyOf(lift, "angle"), "-2");
            const std::string name = keyOf(lift, "targetname");
            ASSERT_FALSE(name.empty());
            const Entity* button = entityWithKey(map, "target", name);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(className(map, *button), "func_button");
        }
    }
}

// A floor special on doomTwoRooms' sector 1 (floor 16 unless said, ceiling 112, beside sector 0
// at 0..128), set off from line 0: where Doom stops the floor, the world keeps the lower of its
// two places and a func_door fills the space between them; a rising one starts open (moved
// down) and things stand where the floor starts.
TEST(DoomSpecialsBridge, FloorSpecialsMoveToWhereDoomStopsThem) {
    const struct {
        const char* what;
        int special;  // Doom; 0: the Hexen line below
        int hexenAction, hexenAmount;
        int floor;
        int end;      // INT32_MIN: nothing moves
    } cases[] = {
        {"W1 lower to lowest", 38, 0, 0, 16, 0},
        {"SR lower to highest neighbour", 45, 0, 0, 16, 0},
        {"W1 turbo lower: 8 above the highest neighbour", 36, 0, 0, 16, 8},
        {"W1 raise to lowest ceiling, stopped at its own", 5, 0, 0, 16, 112},
        {"W1 raise to next higher floor", 119, 0, 0, -8, 0},
        {"W1 raise by 24", 58, 0, 0, 16, 40},
        {"S1 raise by 512, stopped at its ceiling", 140, 0, 0, 16, 112},
        {"Floor_LowerToNearest", 0, 22, 0, 16, 0},
        {"Floor_RaiseByValueTimes8", 0, 35, 2, 16, 32},
        {"Floor_LowerToHighest, 8 above it", 0, 242, 136, 16, 8},
        {"no higher floor to raise to", 119, 0, 0, 16, INT32_MIN},
        {"at the lowest already", 23, 0, 0, -8, INT32_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture cap;
        DoomLevel level = doomTwoRooms();
        level.sectors[1].floorHeight = int16_t(c.floor);
        level.sectors[1].tag = 3;
        DoomLineDef& line = level.lineDefs[0];
        if (c.special != 0) {
            line.special = int16_t(c.special), line.tag = 3;
        } else {
            level.format = 2;
            const DoomLineDef hexen = hexenLine(c.hexenAction, {3, 8, c.hexenAmount}, 0, false);
            line.action = hexen.action, line.lineFlags = hexen.lineFlags;
            for (int k = 0; k < 5; ++k) line.args[k] = hexen.args[k];
        }
        addDoomThing(level, 192, -64, 2014);  // a health bonus on the moving floor
        SectorMap map;
        bridgeStuff(level, map, nullptr, "sky1", "map01");
        if (c.end == INT32_MIN) {
            EXPECT_TRUE(map.movers.empty());
            EXPECT_TRUE(cap.has("1 line special(s) left static")) << cap.text;
            continue;
        }
        ASSERT_EQ(map.movers.size(), 1u);
        const Mover& m = map.movers[0];
        EXPECT_TRUE(m.floor);
        EXPECT_EQ(m.zTop, std::max(c.floor, c.end) * -256);
        EXPECT_EQ(m.zBottom, std::min(c.floor, c.end) * -256);
        EXPECT_EQ(map.sectors[1].floor.z, std::min(c.floor, c.end) * -256) << "the world at the lower place";
        const Entity& e = map.entities[size_t(m.entity)];
        EXPECT_EQ(className(map, e), "func_door");
        EXPECT_EQ(keyOf(e, "angle"), "-2");
        EXPECT_EQ(keyOf(e, "wait"), "-1");
        EXPECT_EQ(e.spawnflags, c.end > c.floor ? 1 : 0) << "a rising floor starts moved down";
        const std::string name = keyOf(e, "targetname");
        ASSERT_FALSE(name.empty());
        const Entity* trigger = entityWithKey(map, "target", name);
        ASSERT_NE(trigger, nullptr);
        const std::string by = className(map, *trigger);
        EXPECT_TRUE(by == "trigger_once" || by == "trigger_multiple" || by == "func_button") << by;
        const Entity* bonus = nullptr;
        for (const Entity& t : map.entities)
            if (className(map, t) == "item_health_small") bonus = &t;
        ASSERT_NE(bonus, nullptr);
        EXPECT_EQ(bonus->z, (c.floor + 24) * -256.0) << "where the floor starts";
        EXPECT_TRUE(cap.has("0 line special(s) left static")) << cap.text;
    }
}

// Stairs in a row of 64-unit rooms, west to east: room 0 holds the switch (S1 7, 8-unit steps);
// room 1 (tagged) starts them; the next rooms with room 1's floor flat follow, each a step
// higher than the last whatever its own floor, until a room of another flat (room 4). The line
// between two rooms has the western one in front, as Doom's search wants.
TEST(DoomSpecialsBridge, StairsRiseStepByStepAsDoomBuildsThem) {
    LogCapture cap;
    DoomLevel level;
    const int floors[5] = {0, 0, 16, 4, 0};
    const char* flats[5] = {"FLOOR4_8", "STEP1", "step1", "STEP1", "FLOOR5_1"};
    for (int k = 0; k < 5; ++k) addDoomSector(level, floors[k], 128, flats[k], "CEIL3_5");
    level.sectors[1].tag = 5;
    auto v = [&](int x, int y) { return addDoomVertex(level, x, y); };
    for (int k = 0; k < 5; ++k) {
        const int x0 = 64 * k, x1 = x0 + 64;
        addDoomLine(level, v(x0, 64), v(x1, 64), addDoomSide(level, k, "STARTAN3"));
        const int sw = addDoomLine(level, v(x1, 0), v(x0, 0), addDoomSide(level, k, "SW1BRN1"));
        if (k == 0) {
            level.lineDefs[size_t(sw)].special = 7, level.lineDefs[size_t(sw)].tag = 5;
            addDoomLine(level, v(x0, 0), v(x0, 64), addDoomSide(level, k, "STARTAN3"));
        }
        if (k < 4) {
            addDoomLine(level, v(x1, 64), v(x1, 0), addDoomSide(level, k, "-", "-", "STEP6"),
                        addDoomSide(level, k + 1, "-", "-", "STEP6"), 4);
        } else {
            addDoomLine(level, v(x1, 64), v(x1, 0), addDoomSide(level, k, "STARTAN3"));
        }
    }
    addDoomThing(level, 32, 32, 1);
    SectorMap map;
    bridgeStuff(level, map, nullptr, "sky1", "map01");
    // Room 2 (at 16) is a step already: it takes part but does not move.
    ASSERT_EQ(map.movers.size(), 2u);
    const int ends[5] = {0, 8, 16, 24, 0};
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE("room " + std::to_string(k));
        const int m = map.sectors[size_t(k)].mover;
        if (k == 0 || k == 4 || ends[k] == floors[k]) {
            EXPECT_EQ(m, -1);
            continue;
        }
        ASSERT_GE(m, 0);
        const Mover& mover = map.movers[size_t(m)];
        EXPECT_EQ(mover.zTop, std::max(ends[k], floors[k]) * -256);
        EXPECT_EQ(mover.zBottom, std::min(ends[k], floors[k]) * -256);
        const Entity& e = map.entities[size_t(mover.entity)];
        EXPECT_EQ(keyOf(e, "targetname"), "t5") << "every step set off by the one switch";
        EXPECT_EQ(e.spawnflags, ends[k] > floors[k] ? 1 : 0);
    }
    const Entity* button = entityWithKey(map, "target", "t5");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(className(map, *button), "func_button");
    EXPECT_TRUE(cap.has("0 line special(s) left static")) << cap.text;
}

TEST(DoomSpecialsBridge, ExitGoesToTheNextLevel) {
    const struct {
        const char* level;
        int special;
        const char* next;
    } cases[] = {
        {"map01", 52, "map02"}, {"map30", 52, "map01"}, {"map15", 124, "map31"}, {"map31", 124, "map32"},
        {"map31", 52, "map16"}, {"e1m1", 11, "e1m2"},   {"e1m3", 51, "e1m9"},    {"e1m9", 11, "e1m4"},
        {"e3m9", 11, "e3m7"},   {"e1m8", 11, "e2m1"},   {"e4m8", 11, "e1m1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.level) + " special " + std::to_string(c.special));
        LogCapture cap;
        DoomLevel level = doomTwoRooms();
        level.lineDefs[6].special = int16_t(c.special);
        SectorMap map;
        bridgeStuff(level, map, nullptr, "sky1", c.level);
        const Entity* exit = entityWithKey(map, "map");
        ASSERT_NE(exit, nullptr);
        EXPECT_EQ(keyOf(*exit, "map"), c.next);
    }
    // A level of another name has no next level: the exit stays static.
    LogCapture cap;
    DoomLevel level = doomTwoRooms();
    level.lineDefs[6].special = 52;
    SectorMap map;
    bridgeStuff(level, map, nullptr, "sky1", "start");
    EXPECT_EQ(entityWithKey(map, "map"), nullptr);
    EXPECT_TRUE(cap.has("1 line special(s) left static")) << cap.text;
}

// A walk-over line inside one sector (both its sides there) sets off its door like any other;
// a manual door line there would open the room itself and stays static.
TEST(DoomSpecialsBridge, LineInsideOneSectorSetsOffItsTarget) {
    for (int special : {2, 1}) {
        SCOPED_TRACE("special " + std::to_string(special));
        LogCapture cap;
        DoomLevel level = roomsWith(0, false);
        const int a = addDoomVertex(level, 32, -32), b = addDoomVertex(level, 32, -96);
        const int line = addDoomLine(level, a, b, addDoomSide(level, 0, "-"), addDoomSide(level, 0, "-"), 4);
        level.lineDefs[size_t(line)].special = int16_t(special);
        level.lineDefs[size_t(line)].tag = 3;
        SectorMap map;
        bridgeStuff(level, map, nullptr, "sky1", "map01");
        if (special == 1) {
            EXPECT_TRUE(map.movers.empty());
            EXPECT_TRUE(cap.has("1 line special(s) left static")) << cap.text;
            continue;
        }
        ASSERT_EQ(map.movers.size(), 1u);
        const std::string name = keyOf(map.entities[size_t(map.movers[0].entity)], "targetname");
        const Entity* trigger = entityWithKey(map, "target", name);
        ASSERT_NE(trigger, nullptr);
        EXPECT_EQ(className(map, *trigger), "trigger_once");
        EXPECT_TRUE(cap.has("0 line special(s) left static")) << cap.text;
    }
}

TEST(DoomSpecialsBridge, SpecialsWithoutTargetStayStatic) {
    LogCapture cap;
    DoomLevel level = doomTwoRooms();
    level.lineDefs[0].special = 1;                               // manual door on a one-sided line
    level.lineDefs[1].special = 29, level.lineDefs[1].tag = 77;  // no sector has tag 77
    level.lineDefs[2].special = 39, level.lineDefs[2].tag = 0;   // teleport without tag
    level.sectors[1].tag = 5;
    level.lineDefs[3].special = 97, level.lineDefs[3].tag = 5;   // no destination in sector 1
    // Sector 1, below sector 0 and as high: a lift at its lowest already, a door open already.
    level.sectors[1].floorHeight = -8, level.sectors[1].ceilingHeight = 128;
    level.lineDefs[4].special = 62, level.lineDefs[4].tag = 5;
    level.lineDefs[5].special = 4, level.lineDefs[5].tag = 5;
    level.lineDefs[6].special = 2, level.lineDefs[6].tag = 5;
    SectorMap map;
    bridgeStuff(level, map, nullptr, "sky1", "map01");
    EXPECT_TRUE(map.movers.empty());
    EXPECT_EQ(map.numSectors, 2);
    EXPECT_TRUE(cap.has("7 line special(s) left static")) << cap.text;
}

}  // namespace
