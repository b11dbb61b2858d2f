// How much of a level's floor a player can reach from the start, by the source's rules (every
// door and lift moving, every teleport working) and in the written map (doors, lifts and
// teleports only where the map holds their entities). The checker is tried on small generated
// levels, then every level of freedoom1 and freedoom2 is converted and both shares printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fixtures/archives.h"
#include "fixtures/doomwriter.h"
#include "fixtures/reachcheck.h"
#include "fixtures/runprogram.h"
#include "fixtures/tempfolder.h"
#include "fixtures/textfile.h"
#include "fixtures/waddir.h"

namespace {

namespace fs = std::filesystem;

const std::string kBinary = TESS_BINARY;

// The converted share over the source's, over all levels together (both steps), must stay at or
// above this: with doors, lifts, moving floors, teleporters and exits written as entities (also
// those set off from lines inside one sector, and stairs) the written maps reach 0.999 of the
// source's floor with either step (0.805 and 0.802 with the floors static; the world geometry
// alone reached 0.24).
constexpr double kConvertedToSourceRatio = 0.98;

// A level built from edges: vertices shared by position; each line has the sector on its right
// (its front side) and, when two-sided, the sector on its left.
struct LevelBuilder {
    DoomLevel level;
    std::map<std::pair<int, int>, int> vertices;

    int vertex(int x, int y) { return sharedDoomVertex(level, vertices, x, y); }
    int line(int x1, int y1, int x2, int y2, int right, int left = -1, int special = 0,
             int tag = 0) {
        const int a = vertex(x1, y1), b = vertex(x2, y2);
        const int l =
            left < 0 ? addDoomLine(level, a, b, addDoomSide(level, right, "STARTAN3"))
                     : addDoomLine(level, a, b, addDoomSide(level, right, "-", "STARTAN3", "STEP6"),
                                   addDoomSide(level, left, "-", "STARTAN3", "STEP6"), 4);
        level.lineDefs[size_t(l)].special = int16_t(special);
        level.lineDefs[size_t(l)].tag = int16_t(tag);
        return l;
    }
    // A rectangle's outline, clockwise (y north) for `right`; `left` per edge (south, west,
    // north, east), -1 for one-sided edges.
    void box(int x0, int y0, int x1, int y1, int right, std::vector<int> left = {}) {
        left.resize(4, -1);
        line(x0, y0, x0, y1, right, left[1]);
        line(x0, y1, x1, y1, right, left[2]);
        line(x1, y1, x1, y0, right, left[3]);
        line(x1, y0, x0, y0, right, left[0]);
    }
    // Three rooms in a row: west (0..256 square), a middle sector 64 wide and 128 long between
    // them, east (320..576); the line from the west room into the middle one carries `special`.
    void threeRooms(int west, int mid, int east, int special = 0, int tag = 0) {
        line(0, 0, 0, 256, west);
        line(0, 256, 256, 256, west);
        line(256, 256, 256, 192, west);
        line(256, 192, 256, 64, west, mid, special, tag);
        line(256, 64, 256, 0, west);
        line(256, 0, 0, 0, west);
        line(256, 192, 320, 192, mid);
        line(320, 192, 320, 64, mid, east);
        line(320, 64, 256, 64, mid);
        line(320, 0, 320, 64, east);
        line(320, 192, 320, 256, east);
        line(320, 256, 576, 256, east);
        line(576, 256, 576, 0, east);
        line(576, 0, 320, 0, east);
    }
};

// Reads the level back from its WAD bytes, as the checker reads the real data.
ReachLevel reachLevelOf(const DoomLevel& level) {
    const DoomLumps lumps = writeDoomLumps(level, false);
    const std::vector<uint8_t> wad = makeWad({{"MAP01", {}},
                                              {"THINGS", writeDoomThings(level, false)},
                                              {"LINEDEFS", lumps.lineDefs},
                                              {"SIDEDEFS", lumps.sideDefs},
                                              {"VERTEXES", lumps.vertexes},
                                              {"SECTORS", lumps.sectors}});
    std::vector<ReachLevel> levels;
    std::string error;
    EXPECT_EQ(readReachWad(wad, levels, error), 0) << error;
    EXPECT_EQ(levels.size(), 1u);
    return levels.empty() ? ReachLevel{} : levels[0];
}

// A Quake II map text: a worldspawn with `world` brushes, then `entities` (whole entity texts).
std::string mapText(const std::vector<std::string>& entities, const std::string& world = "") {
    std::string out = "{\r\n\"classname\" \"worldspawn\"\r\n" + world + "}\r\n";
    for (const std::string& e : entities)
        out += e;
    return out;
}

// A box brush, its planes written as three points each with the outward normal
// (p0 - p1) x (p2 - p1).
std::string boxBrush(int x0, int y0, int z0, int x1, int y1, int z1) {
    std::string out = "{\r\n";
    auto plane = [&](int px, int py, int pz, int ux, int uy, int uz, int vx, int vy, int vz) {
        char buf[200];
        std::snprintf(buf, sizeof buf,
                      "( %d %d %d ) ( %d %d %d ) ( %d %d %d ) e1u1/metal 0 0 0 1 1 0 0 0\r\n",
                      px + ux, py + uy, pz + uz, px, py, pz, px + vx, py + vy, pz + vz);
        out += buf;
    };
    plane(x1, y0, z0, 0, 1, 0, 0, 0, 1); // +x
    plane(x0, y0, z0, 0, 0, 1, 0, 1, 0); // -x
    plane(x0, y1, z0, 0, 0, 1, 1, 0, 0); // +y
    plane(x0, y0, z0, 1, 0, 0, 0, 0, 1); // -y
    plane(x0, y0, z1, 1, 0, 0, 0, 1, 0); // +z
    plane(x0, y0, z0, 0, 1, 0, 1, 0, 0); // -z
    return out + "}\r\n";
}

std::string entity(const std::vector<std::pair<std::string, std::string>>& keys,
                   const std::string& brushes = "") {
    std::string out = "{\r\n";
    for (const auto& k : keys)
        out += "\"" + k.first + "\" \"" + k.second + "\"\r\n";
    return out + brushes + "}\r\n";
}

std::vector<uint8_t> fileBytes(const std::string& path) {
    const std::string text = readText(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<int> reachedList(const ReachLevel& level, const ReachSource& source,
                             const ReachWritten* written, int step) {
    const std::vector<bool> r = reachSectors(level, source, written, {step});
    std::vector<int> out;
    for (size_t s = 0; s < r.size(); ++s)
        if (r[s])
            out.push_back(int(s));
    return out;
}

} // namespace

// Two rooms with a sector between them (a doorway, a step, a window): which of them the player
// reaches with Quake's and Doom's step, and the area counted.
TEST(ReachCheck, StepsAndOpeningsBetweenTwoRooms) {
    struct Case {
        const char* name;
        int floor, ceiling; // of the middle sector
        bool at18, at24;    // the far room reached with an 18 / 24-unit step
    };
    const Case cases[] = {
        {"level doorway", 0, 128, true, true},
        {"18-unit step", 18, 128, true, true},
        {"19-unit step", 19, 128, false, true},
        {"24-unit step", 24, 128, false, true},
        {"25-unit step", 25, 128, false, false},
        {"50-unit opening", 0, 50, false, false},
        {"56-unit opening", 0, 56, true, true},
        {"56 units over a 16 step", 16, 72, true, true},
        {"55 units over a 16 step", 16, 71, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LevelBuilder b;
        const int west = addDoomSector(b.level, 0, 128, "FLOOR4_8", "CEIL3_5");
        const int mid = addDoomSector(b.level, c.floor, c.ceiling, "FLOOR4_8", "CEIL3_5");
        const int east = addDoomSector(b.level, c.floor, 128, "FLOOR4_8", "CEIL3_5");
        b.threeRooms(west, mid, east);
        addDoomThing(b.level, 64, 64, 1);
        const ReachLevel level = reachLevelOf(b.level);
        const ReachSource source = analyseReach(level);
        ASSERT_EQ(source.startSector, west);
        // The floor counted: both rooms, and the middle sector where a player fits in it.
        const double room = 256.0 * 256, midArea = c.ceiling - c.floor >= 56 ? 64.0 * 128 : 0;
        EXPECT_DOUBLE_EQ(source.totalArea, 2 * room + midArea);
        EXPECT_EQ(reachedList(level, source, nullptr, 18).back() == east, c.at18);
        EXPECT_EQ(reachedList(level, source, nullptr, 24).back() == east, c.at24);
        const ReachShare at18 = reachShare(level, source, nullptr, {18});
        EXPECT_NEAR(at18.share(),
                    c.at18 ? 1.0 : (room + (at18.sectors == 2 ? midArea : 0)) / source.totalArea,
                    1e-12);
    }
}

// A closed door, a raised lift and a floor that rises between two rooms: the source moves them;
// the written map reaches the far room only when it holds the mover's entity in that sector's
// plan, and not for an entity standing elsewhere, half outside it or of a class that stays.
TEST(ReachCheck, DoorsAndLiftsOpenOnlyWithTheirEntity) {
    enum Kind { Door, Lift, Floor };
    struct Case {
        const char* name;
        Kind kind;
        int special, tag; // of the line from the start room into the mover
    };
    const Case cases[] = {{"manual door", Door, 1, 0},
                          {"tagged door", Door, 103, 0},
                          {"blue-key door", Door, 26, 0},
                          {"lift", Lift, 88, 7},
                          {"floor raised to the next one", Floor, 119, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LevelBuilder b;
        const int west = addDoomSector(b.level, 0, 128, "FLOOR4_8", "CEIL3_5");
        // A door rests on its floor; a lift stands 64 up, level with the room behind it; the
        // raising floor lies level with the start room, 64 below the room behind it.
        const bool door = c.kind == Door;
        const int mover =
            addDoomSector(b.level, c.kind == Lift ? 64 : 0, door ? 0 : 192, "FLOOR4_8", "CEIL3_5");
        const int east =
            addDoomSector(b.level, door ? 0 : 64, door ? 128 : 192, "FLOOR4_8", "CEIL3_5");
        const int tag = c.special == 103 ? 3 : c.tag;
        b.level.sectors[size_t(mover)].tag = int16_t(tag);
        b.threeRooms(west, mover, east, c.special == 103 ? 0 : c.special, tag);
        if (c.special == 103) { // the switch that opens the tagged door, on the west wall
            b.level.lineDefs[0].special = 103;
            b.level.lineDefs[0].tag = int16_t(tag);
        }
        addDoomThing(b.level, 64, 64, 1);
        const ReachLevel level = reachLevelOf(b.level);
        const ReachSource source = analyseReach(level);
        EXPECT_EQ(bool(source.door[size_t(mover)]), c.kind == Door);
        EXPECT_EQ(bool(source.lift[size_t(mover)]), c.kind == Lift);
        EXPECT_EQ(bool(source.floor[size_t(mover)]), c.kind == Floor);
        const std::vector<int> all{west, mover, east};
        const std::vector<int> first =
            c.kind == Floor ? std::vector<int>{west, mover} : std::vector<int>{west};
        EXPECT_EQ(reachedList(level, source, nullptr, 18), all);

        const std::string cls = c.kind == Door ? "func_door" : "func_plat";
        const std::string inPlan = entity({{"classname", cls}}, boxBrush(256, 64, 0, 320, 192, 64));
        const std::string elsewhere =
            entity({{"classname", cls}}, boxBrush(400, 64, 0, 464, 192, 64));
        const std::string wall =
            entity({{"classname", "func_wall"}}, boxBrush(256, 64, 0, 320, 192, 64));
        const std::string halfOut =
            entity({{"classname", cls}}, boxBrush(200, 64, 0, 320, 192, 64));
        const std::pair<std::string, std::vector<int>> maps[] = {
            {mapText({}), first},
            {mapText({inPlan}), all},
            {mapText({elsewhere}), first},
            {mapText({wall}), first},
            {mapText({halfOut}), first},
            {mapText({wall, inPlan}), all},
            // The world left solid where the mover goes: the entity does not open the way.
            {mapText({inPlan}, boxBrush(256, 64, 0, 320, 192, 192)), first},
            // World brushes round the mover's room do not close it.
            {mapText({inPlan},
                     boxBrush(256, 64, -16, 320, 192, 0) + boxBrush(256, 64, 192, 320, 192, 208)),
             all},
        };
        for (size_t m = 0; m < std::size(maps); ++m) {
            SCOPED_TRACE("map " + std::to_string(m));
            const ReachWritten written = readReachMap(maps[m].first, level, source);
            EXPECT_EQ(written.problem, "");
            EXPECT_EQ(reachedList(level, source, &written, 18), maps[m].second);
            EXPECT_EQ(written.doors + written.lifts + written.floors, 1);
            EXPECT_EQ(written.doorsWritten + written.liftsWritten + written.floorsWritten,
                      maps[m].second.size() == 3 || m == 6 ? 1 : 0);
            EXPECT_EQ(written.blockedByWorld, m == 6 ? 1 : 0);
        }
    }
}

// Two rooms with no way between them, each with a teleport pad (lines 97 facing out) whose tag
// names a destination in the other: the source reaches both; the written map only through a
// trigger_teleport on the pad aimed at an existing destination in the other room.
// Stairs as Doom builds them: from the tagged first step, each room behind a two-sided line with
// the first step's floor flat rises a step higher (8, 16, 24), up to a room of another flat; the
// far room (40 high) is then one 16-unit step up. The written map reaches it only with a mover
// over every step.
TEST(ReachCheck, StairsRiseAsDoomChainsThem) {
    LevelBuilder b;
    const char* flats[5] = {"FLOOR4_8", "STEP1", "STEP1", "STEP1", "FLOOR5_1"};
    const int floors[5] = {0, 0, 0, 0, 40};
    for (int k = 0; k < 5; ++k) addDoomSector(b.level, floors[k], 128, flats[k], "CEIL3_5");
    b.level.sectors[1].tag = 9;
    const int xs[6] = {0, 128, 192, 256, 320, 448};
    b.line(0, 0, 0, 128, 0);
    for (int k = 0; k < 5; ++k) {
        b.line(xs[k], 128, xs[k + 1], 128, k);
        b.line(xs[k + 1], 0, xs[k], 0, k);
        b.line(xs[k + 1], 128, xs[k + 1], 0, k, k < 4 ? k + 1 : -1, k == 0 ? 8 : 0, k == 0 ? 9 : 0);
    }
    addDoomThing(b.level, 64, 64, 1);
    const ReachLevel level = reachLevelOf(b.level);
    const ReachSource source = analyseReach(level);
    for (int k = 1; k <= 3; ++k) {
        ASSERT_EQ(source.moved[size_t(k)].size(), 1u);
        EXPECT_EQ(source.moved[size_t(k)][0].floor, 8 * k);
    }
    EXPECT_TRUE(source.moved[4].empty()) << "another flat ends the stairs";
    const std::vector<int> all{0, 1, 2, 3, 4}, steps{0, 1, 2, 3};
    EXPECT_EQ(reachedList(level, source, nullptr, 18), all);
    std::vector<std::string> movers;
    for (int k = 1; k <= 3; ++k)
        movers.push_back(entity({{"classname", "func_door"}}, boxBrush(xs[k], 0, 0, xs[k + 1], 128, 8 * k)));
    const ReachWritten none = readReachMap(mapText({}), level, source);
    EXPECT_EQ(reachedList(level, source, &none, 18), steps);
    const ReachWritten two = readReachMap(mapText({movers[0], movers[1]}), level, source);
    EXPECT_EQ(reachedList(level, source, &two, 18), steps);
    const ReachWritten every = readReachMap(mapText(movers), level, source);
    EXPECT_EQ(reachedList(level, source, &every, 18), all);
}

TEST(ReachCheck, TeleporterPairConnectsTheRooms) {
    LevelBuilder b;
    const int west = addDoomSector(b.level, 0, 128, "FLOOR4_8", "CEIL3_5");
    const int east = addDoomSector(b.level, 0, 128, "FLOOR4_8", "CEIL3_5");
    const int westPad = addDoomSector(b.level, 8, 128, "GATE1", "CEIL3_5");
    const int eastPad = addDoomSector(b.level, 8, 128, "GATE1", "CEIL3_5");
    b.level.sectors[size_t(west)].tag = 6;
    b.level.sectors[size_t(east)].tag = 5;
    b.box(0, 0, 512, 512, west);
    b.box(1024, 0, 1536, 512, east);
    // Each pad's outline runs counter-clockwise round it: the room on the right, the pad on
    // the left, the front side facing the room.
    auto pad = [&](int x0, int y0, int room, int padSector, int tag) {
        const int x1 = x0 + 64, y1 = y0 + 64;
        b.line(x0, y0, x1, y0, room, padSector, 97, tag);
        b.line(x1, y0, x1, y1, room, padSector, 97, tag);
        b.line(x1, y1, x0, y1, room, padSector, 97, tag);
        b.line(x0, y1, x0, y0, room, padSector, 97, tag);
    };
    pad(224, 224, west, westPad, 5);
    pad(1248, 224, east, eastPad, 6);
    // An earlier player 1 start in the east room: Doom's player is the last one.
    addDoomThing(b.level, 1300, 100, 1);
    addDoomThing(b.level, 64, 64, 1);
    addDoomThing(b.level, 1400, 400, 14); // in the east room (tag 5)
    addDoomThing(b.level, 400, 400, 14);  // in the west room (tag 6)
    const ReachLevel level = reachLevelOf(b.level);
    const ReachSource source = analyseReach(level);
    ASSERT_EQ(source.teleports.size(), 8u);
    EXPECT_EQ(source.teleports[0].from, west);
    EXPECT_EQ(source.teleports[0].to, east);
    EXPECT_EQ(source.teleports[4].to, west);
    const std::vector<int> all{west, east, westPad, eastPad}, first{west, westPad};
    EXPECT_EQ(reachedList(level, source, nullptr, 18), all);

    const std::string dest = entity({{"classname", "info_teleport_destination"},
                                     {"targetname", "t1"},
                                     {"origin", "1400 400 24"}});
    const std::string wrongDest = entity({{"classname", "info_teleport_destination"},
                                          {"targetname", "t2"},
                                          {"origin", "1400 400 24"}});
    // 16 units thick along the pad's south line, and one covering the whole pad.
    const std::string along = entity({{"classname", "trigger_teleport"}, {"target", "t1"}},
                                     boxBrush(224, 216, 8, 288, 232, 64));
    const std::string wholePad = entity({{"classname", "trigger_teleport"}, {"target", "t1"}},
                                        boxBrush(224, 224, 8, 288, 288, 64));
    const std::string offPad = entity({{"classname", "trigger_teleport"}, {"target", "t1"}},
                                      boxBrush(100, 100, 8, 116, 116, 64));
    const std::string noTarget =
        entity({{"classname", "trigger_teleport"}}, boxBrush(224, 216, 8, 288, 232, 64));
    // Quake II's point teleporter: at the pad's centre 24 above its floor, in the room away from
    // the pad, in the room just in front of the pad's south line, floating far above the pad, and
    // without its destination.
    const std::string q2Dest = entity({{"classname", "misc_teleporter_dest"},
                                       {"targetname", "t1"},
                                       {"origin", "1400 400 24"}});
    auto pointTeleporter = [](const char* origin) {
        return entity({{"classname", "misc_teleporter"}, {"target", "t1"}, {"origin", origin}});
    };
    struct MapCase {
        std::string text;
        std::vector<int> reached;
        int working;
    };
    const MapCase maps[] = {
        {mapText({}), first, 0},
        {mapText({dest}), first, 0},
        {mapText({along, dest}), all, 1},
        {mapText({wholePad, dest}), all, 4},
        {mapText({along, wrongDest}), first, 0},
        {mapText({noTarget, dest}), first, 0},
        {mapText({offPad, dest}), first, 0},
        {mapText({pointTeleporter("256 256 32"), q2Dest}), all, 4},
        {mapText({pointTeleporter("100 100 24"), q2Dest}), first, 0},
        {mapText({pointTeleporter("256 216 24"), q2Dest}), all, 1}, // just in front of one line
        {mapText({pointTeleporter("256 256 200"), q2Dest}), first, 0},
        {mapText({pointTeleporter("256 256 32")}), first, 0},
    };
    for (size_t m = 0; m < std::size(maps); ++m) {
        SCOPED_TRACE("map " + std::to_string(m));
        const ReachWritten written = readReachMap(maps[m].text, level, source);
        EXPECT_EQ(written.problem, "");
        EXPECT_EQ(written.teleports, 8);
        EXPECT_EQ(written.teleportsWritten, maps[m].working);
        EXPECT_EQ(reachedList(level, source, &written, 18), maps[m].reached);
    }
}

// The closed door level through the real program: the written start lies in the start room
// (the map keeps Doom's x and y), and the map as written reaches no more than the source.
TEST(ReachCheck, ProgramOutputOfAClosedDoorLevel) {
    LevelBuilder b;
    const int west = addDoomSector(b.level, 0, 128, "FLOOR4_8", "CEIL3_5");
    const int door = addDoomSector(b.level, 0, 0, "FLOOR4_8", "CEIL3_5");
    const int east = addDoomSector(b.level, 0, 128, "FLOOR4_8", "CEIL3_5");
    b.threeRooms(west, door, east, 1);
    addDoomThing(b.level, 64, 64, 1);
    const DoomLumps lumps = writeDoomLumps(b.level, false);
    TempFolder dir;
    ASSERT_EQ(
        writeFixtureFile(dir / "door.wad", makeWad({{"MAP01", {}},
                                                    {"THINGS", writeDoomThings(b.level, false)},
                                                    {"LINEDEFS", lumps.lineDefs},
                                                    {"SIDEDEFS", lumps.sideDefs},
                                                    {"VERTEXES", lumps.vertexes},
                                                    {"SECTORS", lumps.sectors}})),
        0);
    const ProgramRun run =
        runProgram(kBinary, {"-ResFile", "door.wad", "-Level", "map01", "door.map", "-Replace"},
                   dir.path, "", true, 60);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string text = readText(dir / "door.map");
    const ReachLevel level = reachLevelOf(b.level);
    const ReachSource source = analyseReach(level);
    const ReachWritten written = readReachMap(text, level, source);
    ASSERT_EQ(written.problem, "");
    const size_t at = text.find("\"info_player_start\"");
    ASSERT_NE(at, std::string::npos);
    const size_t origin = text.find("\"origin\" \"", at);
    ASSERT_NE(origin, std::string::npos);
    double x = 0, y = 0;
    ASSERT_EQ(std::sscanf(text.c_str() + origin + 10, "%lf %lf", &x, &y), 2);
    EXPECT_EQ(reachSectorAt(level, source, x, y), west) << x << " " << y;
    EXPECT_LE(reachShare(level, source, &written, {18}).share(),
              reachShare(level, source, nullptr, {18}).share());
    EXPECT_EQ(reachedList(level, source, nullptr, 18), (std::vector<int>{west, door, east}));
}

// A broken level or map gives an error, never a crash.
TEST(ReachCheck, BrokenInputIsReported) {
    std::vector<ReachLevel> levels;
    std::string error;
    EXPECT_EQ(readReachWad({1, 2, 3}, levels, error), -1);
    DoomLevel level = doomTwoRooms();
    level.sideDefs[0].sector = 9;
    const DoomLumps lumps = writeDoomLumps(level, false);
    const std::vector<uint8_t> wad = makeWad({{"MAP01", {}},
                                              {"THINGS", {}},
                                              {"LINEDEFS", lumps.lineDefs},
                                              {"SIDEDEFS", lumps.sideDefs},
                                              {"VERTEXES", lumps.vertexes},
                                              {"SECTORS", lumps.sectors}});
    EXPECT_EQ(readReachWad(wad, levels, error), -1);
    EXPECT_NE(error.find("no sector"), std::string::npos) << error;

    const ReachLevel good = reachLevelOf(doomTwoRooms());
    const ReachSource source = analyseReach(good);
    EXPECT_EQ(source.startSector, -1); // no player start: nothing reached
    EXPECT_EQ(reachShare(good, source, nullptr, {18}).sectors, 0);
    for (const char* text : {"{\r\n{\r\n{\r\n{\r\n", "}\r\n", "{\r\n\"classname\r\n}\r\n",
                             "{\r\n{\r\n( 1 2 ) x\r\n}\r\n}\r\n",
                             "{\r\n{\r\n( nan 0 0 ) ( 1 0 0 ) ( 0 1 0 ) x 0 0 0 1 1\r\n}\r\n}\r\n"})
        EXPECT_NE(readReachMap(text, good, source).problem, "") << text;
}

namespace {

struct LevelReach {
    std::string name;
    double sourceArea = 0;
    ReachShare source18, source24, written18, written24;
    ReachWritten written;
    bool mapRead = false;
};

} // namespace

// Every level of freedoom1 and freedoom2, converted for Quake II: the source's share of floor
// reachable from the start by Doom's rules and the written map's, with an 18 and a 24-unit step.
TEST(ReachFreedoom, ConvertedShareAgainstTheSource) {
    const char* files[2] = {"freedoom1.wad", "freedoom2.wad"};
    for (const char* file : files)
        if (!fs::is_regular_file(freedoomPath(file)))
            GTEST_SKIP() << freedoomPath(file) << " is not installed";
    TempFolder dir;
    ProgramRun runs[2];
    std::vector<std::thread> workers;
    for (int i = 0; i < 2; ++i) {
        fs::create_directories(dir / ("run" + std::to_string(i)));
        workers.emplace_back([&, i] {
            runs[i] = runProgram(kBinary,
                                 {"-ResFile", freedoomPath(files[i]), "-Level",
                                  i == 0 ? "e*" : "map*", "out", "-Replace"},
                                 dir / ("run" + std::to_string(i)), "", true, 600);
        });
    }
    for (std::thread& t : workers)
        t.join();
    workers.clear();

    std::vector<ReachLevel> levels;
    std::vector<std::string> folders;
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(runs[i].status, 0) << runs[i].output.substr(0, 4000);
        std::vector<ReachLevel> read;
        std::string error;
        ASSERT_EQ(readReachWad(fileBytes(freedoomPath(files[i])), read, error), 0) << error;
        for (ReachLevel& l : read) {
            levels.push_back(std::move(l));
            folders.push_back(dir / ("run" + std::to_string(i)) + "/out");
        }
    }
    ASSERT_EQ(levels.size(), 68u);
    std::vector<LevelReach> rows(levels.size());
    const size_t threads = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
    for (size_t t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (size_t i = t; i < levels.size(); i += threads) {
                const ReachLevel& level = levels[i];
                LevelReach& row = rows[i];
                row.name = level.name;
                std::string lower = level.name;
                for (char& c : lower)
                    c = char(std::tolower(static_cast<unsigned char>(c)));
                const std::string text = readText(folders[i] + "/" + lower + ".map");
                const ReachSource source = analyseReach(level);
                row.sourceArea = source.totalArea;
                row.written = readReachMap(text, level, source);
                row.mapRead = !text.empty() && row.written.problem.empty();
                row.source18 = reachShare(level, source, nullptr, {18});
                row.source24 = reachShare(level, source, nullptr, {24});
                row.written18 = reachShare(level, source, &row.written, {18});
                row.written24 = reachShare(level, source, &row.written, {24});
            }
        });
    for (std::thread& t : workers)
        t.join();

    std::printf("%-6s %9s %9s %9s %9s %9s %9s %9s %9s %7s\n", "level", "source18", "source24",
                "written18", "written24", "doors", "lifts", "floors", "teleports", "walled");
    double total = 0, s18 = 0, s24 = 0, w18 = 0, w24 = 0;
    std::vector<std::string> stepLevels, writtenStepLevels;
    for (const LevelReach& r : rows) {
        auto pct = [](const ReachShare& s) { return 100.0 * s.share(); };
        auto of = [](int a, int b) { return std::to_string(a) + "/" + std::to_string(b); };
        std::printf("%-6s %8.1f%% %8.1f%% %8.1f%% %8.1f%% %9s %9s %9s %9s %7d\n", r.name.c_str(),
                    pct(r.source18), pct(r.source24), pct(r.written18), pct(r.written24),
                    of(r.written.doorsWritten, r.written.doors).c_str(),
                    of(r.written.liftsWritten, r.written.lifts).c_str(),
                    of(r.written.floorsWritten, r.written.floors).c_str(),
                    of(r.written.teleportsWritten, r.written.teleports).c_str(),
                    r.written.blockedByWorld);
        total += r.sourceArea;
        s18 += r.source18.reached, s24 += r.source24.reached;
        w18 += r.written18.reached, w24 += r.written24.reached;
        // Where Doom's 24-unit step reaches floor that Quake's 18 does not.
        auto extra = [&](const ReachShare& a, const ReachShare& b) {
            char buf[48];
            std::snprintf(buf, sizeof buf, "%s (+%.1f%%)", r.name.c_str(),
                          100 * (b.share() - a.share()));
            return std::string(buf);
        };
        if (r.source24.share() > r.source18.share() + 0.001)
            stepLevels.push_back(extra(r.source18, r.source24));
        if (r.written24.share() > r.written18.share() + 0.001)
            writtenStepLevels.push_back(extra(r.written18, r.written24));
    }
    std::printf("%-6s %8.1f%% %8.1f%% %8.1f%% %8.1f%%   (floor area of all %zu levels together)\n",
                "total", 100 * s18 / total, 100 * s24 / total, 100 * w18 / total, 100 * w24 / total,
                rows.size());
    std::printf("written over source: %.3f (18-unit step), %.3f (24-unit step)\n", w18 / s18,
                w24 / s24);
    auto names = [](const std::vector<std::string>& list) {
        std::string out;
        for (const std::string& n : list)
            out += " " + n;
        return list.empty() ? std::string(" none") : out;
    };
    std::printf("19-24-unit steps alone keep floor out of reach, in the source:%s\n",
                names(stepLevels).c_str());
    std::printf("and in the written maps:%s\n", names(writtenStepLevels).c_str());
    std::fflush(stdout);

    for (const LevelReach& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_TRUE(r.mapRead) << r.written.problem;
        // The source reaches a sensible part of its level from the start.
        EXPECT_GT(r.source24.share(), 0.3);
        EXPECT_LE(r.source24.share(), 1.0 + 1e-9);
        EXPECT_LE(r.source18.reached, r.source24.reached + 1e-6);
        // The written map reaches no more than the source (its doors at most as open).
        EXPECT_LE(r.written18.share(), r.source18.share() + 0.005);
        EXPECT_LE(r.written24.share(), r.source24.share() + 0.005);
    }
    EXPECT_GE(w18 / s18, kConvertedToSourceRatio);
    EXPECT_GE(w24 / s24, kConvertedToSourceRatio);
}

// The written maps keep Doom's coordinates: a box entity over every rectangular mover sector of
// MAP02 and MAP12, added to the converted map, is found in that sector's plan (and reported as
// walled in where the world stands where the mover goes).
TEST(ReachFreedoom, EntitiesOverMoverSectorsAreFound) {
    const std::string wad = freedoomPath("freedoom2.wad");
    if (!fs::is_regular_file(wad))
        GTEST_SKIP() << wad << " is not installed";
    TempFolder dir;
    const ProgramRun run = runProgram(
        kBinary, {"-ResFile", wad, "-Level", "map?2", "out", "-Replace"}, dir.path, "", true, 300);
    ASSERT_EQ(run.status, 0) << run.output.substr(0, 4000);
    std::vector<ReachLevel> levels;
    std::string error;
    ASSERT_EQ(readReachWad(fileBytes(wad), levels, error), 0) << error;
    for (const char* name : {"MAP02", "MAP12"}) {
        SCOPED_TRACE(name);
        const auto level = std::find_if(levels.begin(), levels.end(),
                                        [&](const ReachLevel& l) { return l.name == name; });
        ASSERT_NE(level, levels.end());
        const ReachSource source = analyseReach(*level);
        std::string lower = name;
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        std::string text = readText(dir / ("out/" + lower + ".map"));
        ASSERT_FALSE(text.empty());
        const ReachWritten before = readReachMap(text, *level, source);
        const int movers = before.doorsWritten + before.liftsWritten + before.floorsWritten;
        int boxes = 0;
        for (size_t s = 0; s < level->sectors.size(); ++s) {
            if (source.moved[s].empty())
                continue;
            int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
            for (int i : source.boundary[s])
                for (int v : {level->lines[size_t(i)].v1, level->lines[size_t(i)].v2}) {
                    const auto& p = level->vertices[size_t(v)];
                    x0 = std::min(x0, p.first), x1 = std::max(x1, p.first);
                    y0 = std::min(y0, p.second), y1 = std::max(y1, p.second);
                }
            if (std::fabs(double(x1 - x0) * (y1 - y0) - source.area[s]) > 0.5)
                continue; // not a rectangle along the axes
            const int floor = level->sectors[s].floor;
            text += entity({{"classname", source.door[s] ? "func_door" : "func_plat"}},
                           boxBrush(x0, y0, floor, x1, y1, floor + 8));
            ++boxes;
        }
        const ReachWritten written = readReachMap(text, *level, source);
        ASSERT_EQ(written.problem, "");
        std::printf(
            "%s: %d box entities over rectangular movers, %d found, %d walled in by the world\n",
            name, boxes, written.doorsWritten + written.liftsWritten + written.floorsWritten,
            written.blockedByWorld);
        EXPECT_GT(boxes, 5);
        // Every box is found, besides the movers the program wrote (a sector counts once).
        const int found = written.doorsWritten + written.liftsWritten + written.floorsWritten;
        EXPECT_GE(found, boxes);
        EXPECT_GE(found, movers);
        EXPECT_LE(found, boxes + movers);
    }
}
