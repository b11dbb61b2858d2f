// The program on generated levels of every Doom-family layout: a Hexen level as editors write
// it (empty marker, BEHAVIOR) and a UDMF level of each namespace give the brushes of their
// Doom-layout twin; a UDMF fraction survives into the map; a malformed UDMF block fails its own
// level only; Plane_Align and UDMF plane equations give sloped brushes whose heights at the
// sector's corners are those the source rule gives, worked out here from the level's records.
// Every map passes the brush checker and, with the compiler at hand, compiles sealed.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/archives.h"
#include "fixtures/compilercheck.h"
#include "fixtures/doomwriter.h"
#include "fixtures/mapcheck.h"
#include "fixtures/runprogram.h"
#include "fixtures/tempfolder.h"
#include "fixtures/textfile.h"
#include "fixtures/udmfwriter.h"

namespace {

const std::string kBinary = TESS_BINARY;

// The two rooms with a player start in the first one.
DoomLevel roomsWithStart() {
    DoomLevel level = doomTwoRooms();
    addDoomThing(level, 64, -64, 1, 90);
    level.things[0].flags = ThingEasy | ThingMedium | ThingHard;
    return level;
}

std::vector<FixtureFile> binaryLevel(const std::string& name, const DoomLevel& level, bool hexen) {
    const DoomLumps lumps = writeDoomLumps(level, hexen);
    std::vector<FixtureFile> out = {{name, {}},
                                    {"THINGS", writeDoomThings(level, hexen)},
                                    {"LINEDEFS", lumps.lineDefs},
                                    {"SIDEDEFS", lumps.sideDefs},
                                    {"VERTEXES", lumps.vertexes},
                                    {"SECTORS", lumps.sectors}};
    if (hexen) out.push_back({"BEHAVIOR", {'A', 'C', 'S', 0, 8, 0, 0, 0}});
    return out;
}

std::vector<FixtureFile> udmfLevel(const std::string& name, const std::string& text) {
    return {{name, {}}, {"TEXTMAP", std::vector<uint8_t>(text.begin(), text.end())}, {"ZNODES", {0, 0}}, {"ENDMAP", {}}};
}

// Writes the WAD, converts `level` from it into `target`; the program's run.
ProgramRun convert(const TempFolder& dir, const std::string& wad, const std::vector<FixtureFile>& lumps,
                   const std::string& level, const std::string& target, std::vector<std::string> more = {}) {
    EXPECT_EQ(writeFixtureFile(dir / wad, makeWad(lumps, true)), 0);
    std::vector<std::string> args = {"-ResFile", wad, "-Level", level, target, "-Replace"};
    args.insert(args.end(), more.begin(), more.end());
    return runProgram(kBinary, args, dir.path, "", true, 60);
}


MapCheckResult checked(const TempFolder& dir, const std::string& map) {
    const MapCheckResult r = checkMapFile(dir / map);
    EXPECT_TRUE(r.ok()) << map << ": " << r.report();
    EXPECT_EQ(sealedProblem(dir / map), "");
    return r;
}

}  // namespace

// The Doom layout, the Hexen layout as editors write it (no data in the marker, a BEHAVIOR
// lump) and UDMF in each namespace: one geometry.
TEST(DoomFormats, HexenAsEditorsWriteItAndUdmfGiveTheDoomTwinsBrushes) {
    const DoomLevel level = roomsWithStart();
    TempFolder dir;
    const ProgramRun doom = convert(dir, "doom.wad", binaryLevel("MAP01", level, false), "map01", "doom.map");
    ASSERT_EQ(doom.status, 0) << doom.output;
    const MapCheckResult reference = checked(dir, "doom.map");
    ASSERT_GT(reference.brushes, 6);

    const ProgramRun hexen = convert(dir, "hexen.wad", binaryLevel("MAP01", level, true), "map01", "hexen.map");
    ASSERT_EQ(hexen.status, 0) << hexen.output;
    EXPECT_NE(hexen.output.find("mapVersion: Hexen"), std::string::npos) << hexen.output;
    EXPECT_EQ(readText(dir / "hexen.map"), readText(dir / "doom.map"));

    for (const char* ns : {"doom", "heretic", "hexen", "zdoom"}) {
        SCOPED_TRACE(ns);
        const std::string map = std::string("udmf_") + ns + ".map";
        const ProgramRun run = convert(dir, "udmf.wad", udmfLevel("MAP01", writeUdmfText(level, ns)), "map01", map);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("mapVersion: UDMF"), std::string::npos) << run.output;
        EXPECT_EQ(mapBrushDifference(reference, checked(dir, map), 0.0), "");
    }
}

// A UDMF level keeps its fractions in the model: at 8 times the plan size, the corner at
// (256.375, -127.0625) lands on whole units (2051, -1016.5 rounded), which integer vertices would
// have put at 2048 and -1016. A malformed block refuses its own level with the line named, and the
// next level of the WAD still converts.
TEST(DoomFormats, UdmfFractionsAndAMalformedBlock) {
    DoomLevel level = roomsWithStart();
    level.vertexes[2].x = 256.375;
    level.vertexes[3].x = 256.375;
    TempFolder dir;
    std::vector<FixtureFile> lumps = udmfLevel("MAP01", writeUdmfText(level, "zdoom"));
    const std::string broken = "namespace = \"zdoom\";\nvertex { x = 0; y = 0; }\nvertex { x = 1;\n  y 2; }\n";
    for (const FixtureFile& f : udmfLevel("MAP02", broken)) lumps.push_back(f);
    for (const FixtureFile& f : udmfLevel("MAP03", writeUdmfText(roomsWithStart(), "hexen"))) lumps.push_back(f);
    const ProgramRun run = convert(dir, "levels.wad", lumps, "map0*", "out", {"-MapScale", "8", "1"});
    EXPECT_NE(run.output.find("TEXTMAP line 4: expected '=' after y, found \"2\""), std::string::npos) << run.output;
    EXPECT_TRUE(std::filesystem::exists(dir / "out/map03.map")) << run.output;
    EXPECT_FALSE(std::filesystem::exists(dir / "out/map02.map"));
    const MapCheckResult r = checked(dir, "out/map01.map");
    bool fractionKept = false;
    for (const MapCheckBrush& b : r.brushList)
        for (const MapCheckPlane& p : b.planes)
            for (const auto& point : p.points) fractionKept |= point[0] == 2051.0;
    EXPECT_TRUE(fractionKept) << "no plane point at x = 2051 (256.375 x 8)";
    checked(dir, "out/map03.map");
}

namespace {

// Height of the plane through three points at (x, y); NaN for a vertical plane.
double planeZ(const MapCheckPlane& p, double x, double y) {
    const double* a = p.points[0];
    const double* b = p.points[1];
    const double* c = p.points[2];
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    if (std::fabs(n[2]) < 1e-9) return NAN;
    return a[2] - (n[0] * (x - a[0]) + n[1] * (y - a[1])) / n[2];
}

bool sloped(const MapCheckPlane& p) {
    const double z0 = p.points[0][2], z1 = p.points[1][2], z2 = p.points[2][2];
    return !(z0 == z1 && z1 == z2) && std::isfinite(planeZ(p, 0, 0));
}

struct Corner {
    double x, y;
};

// The sloped faces among the brushes that lie over the plan box [x0, x1] x [y0, y1] (Quake axes:
// x, y as in Doom, z up): each one's heights at the corners, against `expected`.
void expectSlopedFaces(const MapCheckResult& r, double x0, double x1, double y0, double y1, bool floor,
                       double (*expected)(double, double), int& faces) {
    const Corner corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (const MapCheckBrush& b : r.brushList) {
        if (b.mins[0] < x0 - 0.5 || b.maxs[0] > x1 + 0.5 || b.mins[1] < y0 - 0.5 || b.maxs[1] > y1 + 0.5) continue;
        for (const MapCheckPlane& p : b.planes) {
            if (!sloped(p)) continue;
            // A floor brush's sloped face is its top, below the brush's highest point; a
            // ceiling's its bottom.
            const double mid = planeZ(p, (x0 + x1) / 2, (y0 + y1) / 2);
            if (floor != (mid > (b.mins[2] + b.maxs[2]) / 2)) continue;
            ++faces;
            for (const Corner& c : corners)
                EXPECT_NEAR(planeZ(p, c.x, c.y), expected(c.x, c.y), 0.51)
                    << "at (" << c.x << ", " << c.y << "), brush line " << b.line;
        }
    }
}

// Plane_Align's rule, from the level's own records: the sloped sector's plane meets the other
// sector's height along the line, and keeps its own at its vertex farthest from the line.
struct AlignRule {
    double lx0, ly0, lx1, ly1;  // the line
    double atLine, atFar;       // heights
    double fx, fy;              // the farthest vertex
    double at(double x, double y) const {
        const double dx = lx1 - lx0, dy = ly1 - ly0, len = std::hypot(dx, dy);
        auto dist = [&](double px, double py) { return std::fabs((px - lx0) * dy - (py - ly0) * dx) / len; };
        return atLine + (atFar - atLine) * dist(x, y) / dist(fx, fy);
    }
};

AlignRule alignRule(const DoomLevel& level, int line, int sloped, bool floor) {
    const DoomLineDef& l = level.lineDefs[size_t(line)];
    const DoomVertex &a = level.vertexes[size_t(l.startVertex)], &b = level.vertexes[size_t(l.endVertex)];
    const int front = level.sideDefs[size_t(l.rightSide)].sector, back = level.sideDefs[size_t(l.leftSide)].sector;
    const int other = sloped == front ? back : front;
    AlignRule rule{a.x, a.y, b.x, b.y, 0, 0, 0, 0};
    const DoomSector &own = level.sectors[size_t(sloped)], &ref = level.sectors[size_t(other)];
    rule.atLine = floor ? ref.floorHeight : ref.ceilingHeight;
    rule.atFar = floor ? own.floorHeight : own.ceilingHeight;
    double best = -1;
    for (const DoomLineDef& m : level.lineDefs) {
        const int r = level.sideDefs[size_t(m.rightSide)].sector;
        const int left = m.leftSide >= 0 ? level.sideDefs[size_t(m.leftSide)].sector : -1;
        if (r != sloped && left != sloped) continue;
        for (int v : {m.startVertex, m.endVertex}) {
            const DoomVertex& p = level.vertexes[size_t(v)];
            const double d = std::fabs((p.x - a.x) * (b.y - a.y) - (p.y - a.y) * (b.x - a.x));
            if (d > best) best = d, rule.fx = p.x, rule.fy = p.y;
        }
    }
    return rule;
}

AlignRule gFloorRule, gCeilingRule;
double floorRule(double x, double y) { return gFloorRule.at(x, y); }
double ceilingRule(double x, double y) { return gCeilingRule.at(x, y); }

// zdoom plane equations a x + b y + c z + d = 0 of the test below.
double udmfFloor(double x, double) { return x / 8.0; }             // sector 1: 16 at x 128, 32 at 256
double udmfCeiling(double, double y) { return 128.0 + y / 4.0; }  // sector 0: 96 at y -128, 128 at 0

}  // namespace

TEST(DoomFormats, PlaneAlignAndUdmfPlanesGiveSlopedBrushesAtTheRuleHeights) {
    // Line 6 runs between the rooms at x = 128: front (right) room 0, back room 1.
    // Plane_Align (1, 2): room 0's floor rises to room 1's floor (16) at the line; room 1's
    // ceiling rises to room 0's (128) at the line.
    DoomLevel level = roomsWithStart();
    level.lineDefs[6].action = 181;
    level.lineDefs[6].args[0] = 1;
    level.lineDefs[6].args[1] = 2;
    gFloorRule = alignRule(level, 6, 0, true);
    gCeilingRule = alignRule(level, 6, 1, false);
    ASSERT_EQ(gFloorRule.atLine, 16);
    ASSERT_EQ(gFloorRule.fx, 0);
    TempFolder dir;
    for (bool udmf : {false, true}) {
        SCOPED_TRACE(udmf ? "UDMF hexen" : "Hexen layout");
        const ProgramRun run = udmf ? convert(dir, "a.wad", udmfLevel("MAP01", writeUdmfText(level, "hexen")), "map01", "a.map")
                                    : convert(dir, "a.wad", binaryLevel("MAP01", level, true), "map01", "a.map");
        ASSERT_EQ(run.status, 0) << run.output;
        const MapCheckResult r = checked(dir, "a.map");
        int floors = 0, ceilings = 0;
        expectSlopedFaces(r, 0, 128, -128, 0, true, floorRule, floors);
        expectSlopedFaces(r, 128, 256, -128, 0, false, ceilingRule, ceilings);
        EXPECT_GT(floors, 0);
        EXPECT_GT(ceilings, 0);
    }

    // zdoom plane keys: room 1's floor z = x / 8, room 0's ceiling z = 128 + y / 4.
    DoomLevel planes = roomsWithStart();
    planes.sectors[1].floorPlane = {true, -0.125, 0.0, 1.0, 0.0};
    planes.sectors[0].ceilingPlane = {true, 0.0, -0.25, 1.0, -128.0};
    const ProgramRun run = convert(dir, "b.wad", udmfLevel("MAP01", writeUdmfText(planes, "zdoom")), "map01", "b.map");
    ASSERT_EQ(run.status, 0) << run.output;
    const MapCheckResult r = checked(dir, "b.map");
    int floors = 0, ceilings = 0;
    expectSlopedFaces(r, 128, 256, -128, 0, true, udmfFloor, floors);
    expectSlopedFaces(r, 0, 128, -128, 0, false, udmfCeiling, ceilings);
    EXPECT_GT(floors, 0);
    EXPECT_GT(ceilings, 0);
}
