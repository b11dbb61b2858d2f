// Doors, lifts, teleporters and exits of a generated Doom level (and the same level in the Hexen
// layout), run through the real program for both targets: each moving sector's entity lies over
// the sector's plan with the heights and keys Doom's rules give, worked out here from the level
// itself; the lines that set them off become triggers and buttons aimed at them; the written
// level passes the brush checker and compiles sealed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/archives.h"
#include "fixtures/compilercheck.h"
#include "fixtures/doomwriter.h"
#include "fixtures/mapcheck.h"
#include "fixtures/runprogram.h"
#include "fixtures/tempfolder.h"
#include "fixtures/textfile.h"
#include "fixtures/waddir.h"

namespace {

const std::string kBinary = TESS_BINARY;

// A level built from edges, vertices shared by position; each line has the sector on its right
// (its front side) and, when two-sided, the sector on its left.
struct LevelBuilder {
    DoomLevel level;
    std::map<std::pair<int, int>, int> vertices;

    int vertex(int x, int y) { return sharedDoomVertex(level, vertices, x, y); }
    int line(int x1, int y1, int x2, int y2, int right, int left = -1, const std::string& wall = "STARTAN3") {
        const int a = vertex(x1, y1), b = vertex(x2, y2);
        if (left < 0) return addDoomLine(level, a, b, addDoomSide(level, right, wall));
        return addDoomLine(level, a, b, addDoomSide(level, right, "-", "BIGDOOR2", "STEP6"),
                           addDoomSide(level, left, "-", "BIGDOOR2", "STEP6"), 4);
    }
    void special(int line, int special, int tag = 0) {
        level.lineDefs[size_t(line)].special = int16_t(special);
        level.lineDefs[size_t(line)].tag = int16_t(tag);
    }
};

struct Box {
    double x1, y1, x2, y2;
};

// The test level, and the plans of the sectors the checks look at (Doom units).
struct SpecialsLevel {
    DoomLevel level;
    int manualDoor, blueDoor, taggedDoor, switchDoor, lift;
    Box manualPlan, bluePlan, taggedPlan, switchPlan, liftPlan;
    Box lowerPlan, raisePlan;            // the floors that lower and rise
    Box walkLine, switchLine, exitLine;  // the lines (x1, y1, x2, y2)
    Box padF, padG;                      // the teleport pads
    Box roomF, roomG;                    // the teleporters' destination sectors
};

// Rooms in a row, west to east, floor 0 and ceiling 128 unless said: A (the start), a manual
// door (type 1), B (the blue key), a blue key door (26), C split by a walk-over line (W1 open,
// 2) that opens the tagged door after it, D with a blue key switch (S1 blazing open, 133) on its
// south wall for the next door, E, a lift (SR, 62) up to F (floor 64), whose teleport pad (WR, 97) leads to the
// separate room G, whose pad leads back to F; G's exit switch (S1, 11) on its north wall. In B a
// raised floor (48) lowers to the lowest floor around (W1, 38), in C a floor rises by 24 (W1,
// 58), each set off by its own west edge. Each
// door is 16 units deep and 64 wide, closed (ceiling on its floor), its sides DOORTRAK.
SpecialsLevel specialsLevel() {
    SpecialsLevel out;
    LevelBuilder b;
    DoomLevel& l = b.level;
    auto sector = [&](int floor, int ceiling, int tag = 0) {
        const int s = addDoomSector(l, floor, ceiling, "FLOOR4_8", "CEIL3_5");
        l.sectors[size_t(s)].tag = int16_t(tag);
        return s;
    };
    // A room's outline [x1, x2] x [y1, y2] clockwise (y north), its west and east sides broken
    // at 96 and 160 where a door joins: `westDoor`/`eastDoor` name that door's sector, -1 none.
    auto box = [&](int s, int x1, int y1, int x2, int y2, int westDoor, int eastDoor) {
        b.line(x1, y2, x2, y2, s);                     // north, heading east
        if (eastDoor < 0) {
            b.line(x2, y2, x2, y1, s);
        } else {
            b.line(x2, y2, x2, 160, s);
            b.line(x2, 160, x2, 96, s, eastDoor);
            b.line(x2, 96, x2, y1, s);
        }
        b.line(x2, y1, x1, y1, s);                     // south, heading west
        if (westDoor < 0) {
            b.line(x1, y1, x1, y2, s);
        } else {
            b.line(x1, y1, x1, 96, s);
            b.line(x1, 96, x1, 160, s, westDoor);
            b.line(x1, 160, x1, y2, s);
        }
    };
    // A door's own walls: the tracks on its north and south sides.
    auto door = [&](int s, int x) {
        b.line(x, 160, x + 16, 160, s, -1, "DOORTRAK");
        b.line(x + 16, 96, x, 96, s, -1, "DOORTRAK");
    };
    const int a = sector(0, 128);
    out.manualDoor = sector(0, 0);
    const int rb = sector(0, 128);
    out.blueDoor = sector(0, 0);
    const int c1 = sector(0, 128), c2 = sector(0, 128);
    out.taggedDoor = sector(0, 0, 3);
    const int d = sector(0, 128);
    out.switchDoor = sector(0, 0, 4);
    const int e = sector(0, 128);
    out.lift = sector(64, 192, 5);
    const int f = sector(64, 192, 7);
    const int padF = sector(64, 192);
    const int g = sector(0, 128, 6);
    const int padG = sector(0, 128);
    const int lowering = sector(48, 128, 8);
    const int rising = sector(0, 128, 9);

    box(a, 0, 0, 256, 256, -1, out.manualDoor);
    door(out.manualDoor, 256);
    box(rb, 272, 0, 528, 256, out.manualDoor, out.blueDoor);
    door(out.blueDoor, 528);
    // C: two halves split at x = 672 by the walk-over line.
    b.line(544, 256, 672, 256, c1);
    b.line(672, 0, 544, 0, c1);
    b.line(544, 0, 544, 96, c1);
    b.line(544, 96, 544, 160, c1, out.blueDoor);
    b.line(544, 160, 544, 256, c1);
    const int walk = b.line(672, 256, 672, 0, c1, c2);
    b.special(walk, 2, 3);
    b.line(672, 256, 800, 256, c2);
    b.line(800, 256, 800, 160, c2);
    b.line(800, 160, 800, 96, c2, out.taggedDoor);
    b.line(800, 96, 800, 0, c2);
    b.line(800, 0, 672, 0, c2);
    door(out.taggedDoor, 800);
    // D: its south wall holds the switch between x = 896 and 960.
    b.line(816, 256, 1072, 256, d);
    b.line(1072, 256, 1072, 160, d);
    b.line(1072, 160, 1072, 96, d, out.switchDoor);
    b.line(1072, 96, 1072, 0, d);
    b.line(1072, 0, 960, 0, d);
    const int sw = b.line(960, 0, 896, 0, d, -1, "SW1BRN1");
    b.special(sw, 133, 4);
    b.line(896, 0, 816, 0, d);
    b.line(816, 0, 816, 96, d);
    b.line(816, 96, 816, 160, d, out.taggedDoor);
    b.line(816, 160, 816, 256, d);
    door(out.switchDoor, 1072);
    // E, with the lift [1344, 1472] x [64, 192] on its east, raised to F's floor.
    b.line(1088, 256, 1344, 256, e);
    b.line(1344, 256, 1344, 192, e);
    const int liftLine = b.line(1344, 192, 1344, 64, e, out.lift);
    b.special(liftLine, 62, 5);
    b.line(1344, 64, 1344, 0, e);
    b.line(1344, 0, 1088, 0, e);
    b.line(1088, 0, 1088, 96, e);
    b.line(1088, 96, 1088, 160, e, out.switchDoor);
    b.line(1088, 160, 1088, 256, e);
    b.line(1472, 64, 1344, 64, out.lift);  // the lift's walls to the south and north
    b.line(1344, 192, 1472, 192, out.lift);
    // F [1472, 1728] x [0, 256], the pad [1600, 1664] x [96, 160] in it.
    b.line(1472, 256, 1728, 256, f);
    b.line(1728, 256, 1728, 0, f);
    b.line(1728, 0, 1472, 0, f);
    b.line(1472, 0, 1472, 64, f);
    b.line(1472, 64, 1472, 192, f, out.lift);
    b.line(1472, 192, 1472, 256, f);
    auto pad = [&](int outside, int inside, int x1, int y1, int x2, int y2, int tag) {
        // Wound so that the room around is each line's front.
        const int k[4] = {b.line(x1, y2, x1, y1, outside, inside), b.line(x1, y1, x2, y1, outside, inside),
                          b.line(x2, y1, x2, y2, outside, inside), b.line(x2, y2, x1, y2, outside, inside)};
        for (int line : k) b.special(line, 97, tag);
    };
    pad(f, padF, 1600, 96, 1664, 160, 6);
    // An island sector in a room, its west edge set off by walking over it.
    auto island = [&](int outside, int inside, int x1, int y1, int x2, int y2, int special, int tag) {
        b.special(b.line(x1, y2, x1, y1, outside, inside), special, tag);
        b.line(x1, y1, x2, y1, outside, inside);
        b.line(x2, y1, x2, y2, outside, inside);
        b.line(x2, y2, x1, y2, outside, inside);
    };
    island(rb, lowering, 304, 32, 368, 96, 38, 8);
    island(c1, rising, 576, 32, 640, 96, 58, 9);
    // G [0, 256] x [-512, -256], apart from the rest, its pad [96, 160] x [-416, -352].
    b.line(0, -256, 96, -256, g);
    const int exit = b.line(96, -256, 160, -256, g, -1, "SW1BRN1");
    b.line(160, -256, 256, -256, g);
    b.line(256, -256, 256, -512, g);
    b.line(256, -512, 0, -512, g);
    b.line(0, -512, 0, -256, g);
    pad(g, padG, 96, -416, 160, -352, 7);
    b.special(exit, 11, 0);
    // The door lines: manual (DR, 1) into the first door, the blue key's (DR, 26) into the second.
    for (size_t i = 0; i < l.lineDefs.size(); ++i) {
        const DoomLineDef& line = l.lineDefs[i];
        if (line.leftSide < 0) continue;
        const int behind = l.sideDefs[size_t(line.leftSide)].sector;
        if (behind == out.manualDoor) b.special(int(i), 1);
        if (behind == out.blueDoor) b.special(int(i), 26);
    }
    // A light special stays static.
    b.special(0, 12, 1);

    addDoomThing(l, 128, 128, 1);       // player start in A
    addDoomThing(l, 400, 128, 5);       // blue keycard in B
    addDoomThing(l, 128, -320, 14, 90); // destination in G
    addDoomThing(l, 1520, 40, 14, 0);   // destination in F
    addDoomThing(l, 264, 128, 2014);    // a health bonus inside the closed manual door
    out.level = std::move(l);
    out.manualPlan = {256, 96, 272, 160};
    out.bluePlan = {528, 96, 544, 160};
    out.taggedPlan = {800, 96, 816, 160};
    out.switchPlan = {1072, 96, 1088, 160};
    out.liftPlan = {1344, 64, 1472, 192};
    out.lowerPlan = {304, 32, 368, 96};
    out.raisePlan = {576, 32, 640, 96};
    out.walkLine = {672, 0, 672, 256};
    out.switchLine = {896, 0, 960, 0};
    out.exitLine = {96, -256, 160, -256};
    out.padF = {1600, 96, 1664, 160};
    out.padG = {96, -416, 160, -352};
    out.roomF = {1472, 0, 1728, 256};
    out.roomG = {0, -512, 256, -256};
    return out;
}

// The same lines as Hexen specials: Door_Raise (12) and Door_LockedRaise (13) with tag 0 for
// the manual doors, Door_Open (11) for the tagged ones, Plat_DownWaitUpStay (62), Teleport (70)
// Exit_Normal (243), Floor_LowerToLowest (21) and Floor_RaiseByValue (23), each with its activation (0 walk, 1 use) and repeat bit.
DoomLevel hexenForm(const DoomLevel& doom) {
    DoomLevel h = doom;
    for (DoomLineDef& line : h.lineDefs) {
        const int tag = line.tag;
        int action = 0, spac = 0, args[5] = {0, 0, 0, 0, 0};
        bool repeat = false;
        switch (line.special) {
            case 1: action = 12, spac = 1, repeat = true, args[1] = 16, args[2] = 150; break;
            case 26: action = 13, spac = 1, repeat = true, args[1] = 16, args[2] = 150, args[3] = 2; break;
            case 2: action = 11, spac = 0, args[0] = tag, args[1] = 16; break;
            case 133: action = 13, spac = 1, args[0] = tag, args[1] = 64, args[3] = 2; break;
            case 62: action = 62, spac = 1, repeat = true, args[0] = tag, args[1] = 32, args[2] = 105; break;
            case 97: action = 70, spac = 0, repeat = true, args[1] = tag; break;
            case 38: action = 21, args[0] = tag, args[1] = 8; break;                // Floor_LowerToLowest
            case 58: action = 23, args[0] = tag, args[1] = 8, args[2] = 24; break;  // Floor_RaiseByValue
            case 11: action = 243, spac = 1; break;
            case 0: break;
            default: action = 110, args[0] = tag; break;  // Light_RaiseByValue: static
        }
        line.action = action;
        for (int k = 0; k < 5; ++k) line.args[k] = args[k];
        line.lineFlags = int16_t(line.lineFlags | (spac << 10) | (repeat ? 0x200 : 0));
        line.special = 0, line.tag = 0;
    }
    return h;
}

std::vector<uint8_t> levelWad(const DoomLevel& level, bool hexen) {
    const DoomLumps lumps = writeDoomLumps(level, hexen);
    std::vector<FixtureFile> entries = {
        {"MAP01", {}},
        {"THINGS", writeDoomThings(level, hexen)},
        {"LINEDEFS", lumps.lineDefs},
        {"SIDEDEFS", lumps.sideDefs},
        {"VERTEXES", lumps.vertexes},
        {"SECTORS", lumps.sectors}};
    if (hexen) entries.push_back({"BEHAVIOR", {0, 0, 0, 0}});
    return makeWad(entries);
}

std::string value(const MapCheckEntity& e, const std::string& key) {
    const std::string* v = mapEntityValue(e, key);
    return v ? *v : std::string();
}

// The bounds of an entity's brushes (x1, y1, z1, x2, y2, z2).
struct Bounds {
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    int brushes = 0;
};

Bounds boundsOf(const MapCheckResult& map, int entity) {
    Bounds b;
    for (const MapCheckBrush& brush : map.brushList) {
        if (brush.entity != entity) continue;
        ++b.brushes;
        for (int k = 0; k < 3; ++k) b.lo[k] = std::min(b.lo[k], brush.mins[k]), b.hi[k] = std::max(b.hi[k], brush.maxs[k]);
    }
    return b;
}

bool within(const Bounds& b, const Box& plan, double slack = 0.5) {
    return b.brushes > 0 && b.lo[0] >= plan.x1 - slack && b.hi[0] <= plan.x2 + slack && b.lo[1] >= plan.y1 - slack &&
           b.hi[1] <= plan.y2 + slack;
}

// The entities of one class.
std::vector<int> ofClass(const MapCheckResult& map, const std::string& cls) {
    std::vector<int> out;
    for (size_t e = 0; e < map.entityList.size(); ++e)
        if (value(map.entityList[e], "classname") == cls) out.push_back(int(e));
    return out;
}

// The entity of a class whose brushes lie within `plan`, -1 when none or several.
int entityOver(const MapCheckResult& map, const std::string& cls, const Box& plan, double slack = 0.5) {
    int found = -1;
    for (int e : ofClass(map, cls))
        if (within(boundsOf(map, e), plan, slack)) {
            if (found >= 0) return -1;
            found = e;
        }
    return found;
}

// The entity whose `key` is `name`, -1 when none.
int named(const MapCheckResult& map, const std::string& key, const std::string& name) {
    if (name.empty()) return -1;
    for (size_t e = 0; e < map.entityList.size(); ++e)
        if (value(map.entityList[e], key) == name) return int(e);
    return -1;
}

double number(const MapCheckEntity& e, const std::string& key) {
    const std::string v = value(e, key);
    return v.empty() ? NAN : std::stod(v);
}

// Doom's figures: doors 2 units a tic and 150 tics open, lifts 4 units a tic and 105 tics down.
constexpr double kDoorSpeed = 2.0 * 35.0, kDoorWait = 150.0 / 35.0, kLiftSpeed = 4.0 * 35.0;

void checkLevel(const SpecialsLevel& s, const MapCheckResult& map, bool quake2, const std::string& log) {
    // A door's entity fills its sector from the floor to the lowest neighbouring ceiling less 4
    // (128 - 4 here) and rises by all of it.
    auto door = [&](int sector, const Box& plan, const char* what, double speed = kDoorSpeed) {
        SCOPED_TRACE(what);
        const int e = entityOver(map, "func_door", plan);
        EXPECT_GE(e, 0) << "no single func_door over sector " << sector;
        if (e < 0) return -1;
        const Bounds b = boundsOf(map, e);
        EXPECT_NEAR(b.lo[2], 0.0, 0.01);
        EXPECT_NEAR(b.hi[2], 124.0, 0.01);
        const MapCheckEntity& d = map.entityList[size_t(e)];
        EXPECT_EQ(value(d, "angle"), "-1");
        EXPECT_EQ(value(d, "lip"), "-1") << "a lip of 0 would move 8 short in both games";
        EXPECT_NEAR(number(d, "speed"), speed, 0.01);
        return e;
    };
    const int manual = door(s.manualDoor, s.manualPlan, "manual door");
    if (manual >= 0) {
        EXPECT_NEAR(number(map.entityList[size_t(manual)], "wait"), kDoorWait, 0.01);
        const std::string name = value(map.entityList[size_t(manual)], "targetname");
        if (quake2) {
            EXPECT_EQ(name, "") << "a manual door opens by touch";
        } else {
            // Unlinked in Quake I, so a trigger on its line stands for the door's own field.
            EXPECT_EQ(value(map.entityList[size_t(manual)], "spawnflags"), "4");
            const int t = named(map, "target", name);
            ASSERT_GE(t, 0);
            EXPECT_EQ(value(map.entityList[size_t(t)], "classname"), "trigger_multiple");
        }
    }
    const int blue = door(s.blueDoor, s.bluePlan, "blue door");
    if (blue >= 0) {
        const MapCheckEntity& d = map.entityList[size_t(blue)];
        EXPECT_EQ(number(d, "wait"), -1.0) << "Quake takes the key: the door stays open";
        if (!quake2) {
            EXPECT_EQ(value(d, "spawnflags"), "20") << "the silver key, unlinked";
        } else {
            // A trigger_key for the blue key opens it, set off by a trigger at the door.
            const int key = named(map, "target", value(d, "targetname"));
            ASSERT_GE(key, 0);
            EXPECT_EQ(value(map.entityList[size_t(key)], "classname"), "trigger_key");
            EXPECT_EQ(value(map.entityList[size_t(key)], "item"), "key_blue_key");
            const int trigger = named(map, "target", value(map.entityList[size_t(key)], "targetname"));
            ASSERT_GE(trigger, 0);
            EXPECT_EQ(value(map.entityList[size_t(trigger)], "classname"), "trigger_multiple");
            EXPECT_TRUE(within(boundsOf(map, trigger), {520, 96, 552, 160}));
        }
        // The key is the thing table's, written once for each of the two blue doors (Quake takes
        // the key at the first).
        EXPECT_EQ(ofClass(map, quake2 ? "key_blue_key" : "item_key1").size(), 2u);
    }
    // The walk-over line (W1) is a trigger_once along it, 16 units thick, aimed at the door.
    const int tagged = door(s.taggedDoor, s.taggedPlan, "tagged door");
    if (tagged >= 0) {
        const std::string name = value(map.entityList[size_t(tagged)], "targetname");
        EXPECT_FALSE(name.empty());
        const int t = named(map, "target", name);
        ASSERT_GE(t, 0);
        EXPECT_EQ(value(map.entityList[size_t(t)], "classname"), "trigger_once");
        const Bounds b = boundsOf(map, t);
        EXPECT_TRUE(within(b, {s.walkLine.x1 - 8, s.walkLine.y1, s.walkLine.x2 + 8, s.walkLine.y2}));
        EXPECT_NEAR(b.hi[0] - b.lo[0], 16.0, 0.01);
        EXPECT_NEAR(b.hi[2] - b.lo[2], 128.0, 0.01) << "as high as the opening";
        EXPECT_EQ(number(map.entityList[size_t(tagged)], "wait"), -1.0) << "W1 open-stay";
    }
    // The blue key switch (S1): Quake II a func_button on its face, pressed into the wall, aimed
    // at a trigger_key for the blue key that opens the door; Quake I, whose buttons check no
    // keys, a door that asks for the silver key itself.
    const int sw = door(s.switchDoor, s.switchPlan, "switch door", 4 * kDoorSpeed);
    if (sw >= 0 && !quake2) {
        EXPECT_EQ(value(map.entityList[size_t(sw)], "spawnflags"), "20");
        EXPECT_EQ(named(map, "target", value(map.entityList[size_t(sw)], "targetname")), -1)
            << "nothing opens it without the key";
    }
    if (sw >= 0 && quake2) {
        const std::string name = value(map.entityList[size_t(sw)], "targetname");
        int button = named(map, "target", name);
        ASSERT_GE(button, 0);
        EXPECT_EQ(value(map.entityList[size_t(button)], "classname"), "trigger_key");
        EXPECT_EQ(value(map.entityList[size_t(button)], "item"), "key_blue_key");
        button = named(map, "target", value(map.entityList[size_t(button)], "targetname"));
        ASSERT_GE(button, 0);
        const MapCheckEntity& bt = map.entityList[size_t(button)];
        EXPECT_EQ(value(bt, "classname"), "func_button");
        EXPECT_EQ(value(bt, "angle"), "270") << "into the south wall";
        EXPECT_EQ(value(bt, "wait"), "-1") << "S1";
        EXPECT_TRUE(within(boundsOf(map, button), {s.switchLine.x1, 0, s.switchLine.x2, 16}));
    }
    // The lift: lowered in the world, a func_plat of the raised floor's height over its plan.
    {
        const int lift = entityOver(map, "func_plat", s.liftPlan);
        ASSERT_GE(lift, 0);
        const Bounds b = boundsOf(map, lift);
        EXPECT_NEAR(b.lo[2], 0.0, 0.01);
        EXPECT_NEAR(b.hi[2], 64.0, 0.01);
        EXPECT_NEAR(number(map.entityList[size_t(lift)], "height"), 64.0, 0.01);
        EXPECT_NEAR(number(map.entityList[size_t(lift)], "speed"), kLiftSpeed, 0.01);
    }
    // The moving floors: a func_door between the floor's two places, set off by its line, moving
    // down (a rising one starts moved down by its height) at 1 unit a tic and staying.
    auto floor = [&](const Box& plan, double low, double high, bool rises, const char* what) {
        SCOPED_TRACE(what);
        const int e = entityOver(map, "func_door", plan);
        ASSERT_GE(e, 0);
        const Bounds b = boundsOf(map, e);
        EXPECT_NEAR(b.lo[2], low, 0.01);
        EXPECT_NEAR(b.hi[2], high, 0.01);
        const MapCheckEntity& d = map.entityList[size_t(e)];
        EXPECT_EQ(value(d, "angle"), "-2");
        EXPECT_EQ(number(d, "wait"), -1.0);
        EXPECT_NEAR(number(d, "speed"), 35.0, 0.01);
        EXPECT_EQ(value(d, "spawnflags"), quake2 ? (rises ? "1" : "") : (rises ? "5" : "4"));
        const int t = named(map, "target", value(d, "targetname"));
        ASSERT_GE(t, 0);
        EXPECT_EQ(value(map.entityList[size_t(t)], "classname"), "trigger_once");
        EXPECT_TRUE(within(boundsOf(map, t), {plan.x1 - 8, plan.y1, plan.x1 + 8, plan.y2}));
    };
    floor(s.lowerPlan, 0.0, 48.0, false, "floor lowered to the lowest around");
    floor(s.raisePlan, 0.0, 24.0, true, "floor raised by 24");
    // The teleporters: each pad's lines aim at the destination in the other room. Quake I: a
    // trigger_teleport along each line; Quake II, whose base game has none: one misc_teleporter
    // (a point entity over a solid pad) at the pad sector's centre, 24 above its floor.
    auto origin = [&](int e, double& x, double& y, double& z) {
        return std::sscanf(value(map.entityList[size_t(e)], "origin").c_str(), "%lf %lf %lf", &x, &y, &z) == 3;
    };
    auto teleports = [&](const Box& pad, double floor, const Box& destination, const char* what) {
        SCOPED_TRACE(what);
        int count = 0;
        for (int e : ofClass(map, quake2 ? "misc_teleporter" : "trigger_teleport")) {
            double x = 0, y = 0, z = 0;
            if (quake2) {
                ASSERT_TRUE(origin(e, x, y, z));
                if (!(x > pad.x1 && x < pad.x2 && y > pad.y1 && y < pad.y2)) continue;
                EXPECT_NEAR(x, (pad.x1 + pad.x2) / 2, 0.01);
                EXPECT_NEAR(y, (pad.y1 + pad.y2) / 2, 0.01);
                EXPECT_NEAR(z, floor + 24, 0.01);
            } else if (!within(boundsOf(map, e), {pad.x1 - 16, pad.y1 - 16, pad.x2 + 16, pad.y2 + 16})) {
                continue;
            }
            ++count;
            const int dest = named(map, "targetname", value(map.entityList[size_t(e)], "target"));
            ASSERT_GE(dest, 0);
            EXPECT_EQ(value(map.entityList[size_t(dest)], "classname"),
                      quake2 ? "misc_teleporter_dest" : "info_teleport_destination");
            ASSERT_TRUE(origin(dest, x, y, z));
            EXPECT_TRUE(x > destination.x1 && x < destination.x2 && y > destination.y1 && y < destination.y2);
        }
        EXPECT_EQ(count, quake2 ? 1 : 4);
    };
    EXPECT_TRUE(ofClass(map, quake2 ? "trigger_teleport" : "misc_teleporter").empty());
    teleports(s.padF, 64, s.roomG, "pad in F");
    teleports(s.padG, 0, s.roomF, "pad in G");
    // The exit switch changes to the next level.
    if (!quake2) {
        const std::vector<int> exits = ofClass(map, "trigger_changelevel");
        ASSERT_EQ(exits.size(), 1u);
        EXPECT_EQ(value(map.entityList[size_t(exits[0])], "map"), "map02");
        EXPECT_TRUE(within(boundsOf(map, exits[0]), {s.exitLine.x1, -272, s.exitLine.x2, -256}));
    } else {
        const std::vector<int> exits = ofClass(map, "target_changelevel");
        ASSERT_EQ(exits.size(), 1u);
        EXPECT_EQ(value(map.entityList[size_t(exits[0])], "map"), "map02");
        const int button = named(map, "target", value(map.entityList[size_t(exits[0])], "targetname"));
        ASSERT_GE(button, 0);
        EXPECT_EQ(value(map.entityList[size_t(button)], "classname"), "func_button");
    }
    EXPECT_NE(log.find("1 line special(s) left static"), std::string::npos) << log;
    // The bonus inside the closed door would spawn inside its brush: left out, counted.
    EXPECT_NE(log.find("1 thing(s) inside closed doors left out"), std::string::npos) << log;
    EXPECT_TRUE(ofClass(map, quake2 ? "item_health_small" : "item_health").empty());
}

// Quake I's func_door set-up, as its game code runs it a moment after the level starts, in
// entity order: a door not marked unlinked (spawnflag 4) and not linked yet walks on through the
// later func_doors, linking each one whose bounds touch the last linked; meeting one linked
// already stops the game ("cross connected doors"). A chain gets a trigger field round it
// unless one of its doors has a targetname or health, or its first door a key. A door opens
// when its chain has a field, when it has a key (touched), or when an entity targets its name.
struct Quake1Doors {
    int doors = 0, crossConnected = 0, unopenable = 0;
};

Quake1Doors quake1Doors(const MapCheckResult& map) {
    struct Door {
        double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
        std::string name;
        bool key = false, unlinked = false, field = false;
        int chain = -1;
    };
    std::vector<Door> doors;
    std::vector<std::string> targets;
    for (size_t e = 0; e < map.entityList.size(); ++e) {
        const MapCheckEntity& entity = map.entityList[e];
        if (!value(entity, "target").empty()) targets.push_back(value(entity, "target"));
        if (value(entity, "classname") != "func_door") continue;
        Door d;
        const std::string flags = value(entity, "spawnflags");
        const int spawnflags = flags.empty() ? 0 : std::stoi(flags);
        d.name = value(entity, "targetname");
        d.key = (spawnflags & 24) != 0;
        d.unlinked = (spawnflags & 4) != 0;
        const Bounds b = boundsOf(map, int(e));
        for (int k = 0; k < 3; ++k) d.lo[k] = b.lo[k], d.hi[k] = b.hi[k];
        doors.push_back(d);
    }
    auto touching = [](const Door& a, const Door& b) {
        for (int k = 0; k < 3; ++k)
            if (a.lo[k] > b.hi[k] || a.hi[k] < b.lo[k]) return false;
        return true;
    };
    Quake1Doors out;
    out.doors = int(doors.size());
    for (size_t i = 0; i < doors.size(); ++i) {
        if (doors[i].chain >= 0) continue;
        doors[i].chain = int(i);
        if (doors[i].unlinked) continue;
        std::vector<size_t> chain = {i};
        size_t last = i;
        bool named = !doors[i].name.empty();
        for (size_t t = i + 1; t < doors.size(); ++t) {
            if (!touching(doors[last], doors[t])) continue;
            if (doors[t].chain >= 0) {
                ++out.crossConnected;
                break;
            }
            doors[t].chain = int(i);
            chain.push_back(t);
            named |= !doors[t].name.empty();
            last = t;
        }
        const bool field = !named && !doors[i].key;
        for (size_t k : chain) doors[k].field = field;
    }
    for (const Door& d : doors) {
        const bool targeted = !d.name.empty() && std::find(targets.begin(), targets.end(), d.name) != targets.end();
        if (!d.field && !d.key && !targeted) ++out.unopenable;
    }
    return out;
}

// Every level of freedoom1 and freedoom2 converted for Quake I: its doors set up without a
// cross connection, and each one opens.
TEST(DoorsAndLifts, Quake1DoorsOfFreedoomLinkSafelyAndOpen) {
    TempFolder dir;
    int levels = 0;
    for (const char* file : {"freedoom1.wad", "freedoom2.wad"}) {
        SCOPED_TRACE(file);
        const std::string wad = freedoomPath(file);
        if (!std::filesystem::is_regular_file(wad)) GTEST_SKIP() << wad << " is not installed";
        const std::string out = std::string("out_") + file[8];
        const ProgramRun run = runProgram(
            kBinary, {"-ResFile", wad, "-Level", file[8] == '1' ? "e*" : "map*", out, "-Replace", "-Quake1"},
            dir.path, "", true, 600);
        ASSERT_EQ(run.status, 0) << run.output.substr(0, 4000);
        for (const auto& entry : std::filesystem::directory_iterator(dir / out)) {
            SCOPED_TRACE(entry.path().filename().string());
            const Quake1Doors doors = quake1Doors(checkMapText(readText(entry.path().string()), false));
            EXPECT_GT(doors.doors, 0);
            EXPECT_EQ(doors.crossConnected, 0);
            EXPECT_EQ(doors.unopenable, 0);
            ++levels;
        }
    }
    EXPECT_EQ(levels, 68);
}

TEST(DoorsAndLifts, GeneratedLevelOpensAsDoomDoesInBothTargetsAndLayouts) {
    const SpecialsLevel s = specialsLevel();
    TempFolder dir;
    for (bool hexen : {false, true}) {
        SCOPED_TRACE(hexen ? "Hexen layout" : "Doom layout");
        ASSERT_EQ(writeFixtureFile(dir / "level.wad", levelWad(hexen ? hexenForm(s.level) : s.level, hexen)), 0);
        for (bool quake2 : {false, true}) {
            SCOPED_TRACE(quake2 ? "Quake II" : "Quake I");
            std::vector<std::string> args = {"-RF", "level.wad", "-L", "map01", "out.map", "-Replace"};
            if (!quake2) args.push_back("-Quake1");
            const ProgramRun run = runProgram(kBinary, args, dir.path);
            ASSERT_EQ(run.status, 0) << run.output;
            const MapCheckResult map = checkMapText(readText(dir / "out.map"), quake2);
            EXPECT_TRUE(map.ok()) << map.report();
            checkLevel(s, map, quake2, run.output);
            EXPECT_EQ(sealedProblem(dir / "out.map", !quake2), "");
        }
    }
}

}  // namespace
