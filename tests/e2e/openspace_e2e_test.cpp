// Small Doom levels, each made to show one way a brush used to fill a room or leave a hole, run
// through the real program for both targets: every brush passes the checker, the open space of
// every sector (sampled from the level's own lumps) is clear, floors and ceilings are solid just
// below and above it, and the level compiles sealed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/archives.h"
#include "fixtures/compilercheck.h"
#include "fixtures/doomwriter.h"
#include "fixtures/mapcheck.h"
#include "fixtures/opencheck.h"
#include "fixtures/runprogram.h"
#include "fixtures/tempfolder.h"
#include "fixtures/textfile.h"

namespace {

const std::string kBinary = TESS_BINARY;

// A Doom level built from edges: vertices shared by position, each line with the sector on its
// right (its front side) and, when two-sided, the sector on its left.
struct LevelBuilder {
    DoomLevel level;
    std::map<std::pair<int, int>, int> vertices;

    int vertex(int x, int y) { return sharedDoomVertex(level, vertices, x, y); }
    void line(int x1, int y1, int x2, int y2, int right, int left = -1, const std::string& middle = "-") {
        const int a = vertex(x1, y1), b = vertex(x2, y2);
        if (left < 0) {
            addDoomLine(level, a, b, addDoomSide(level, right, "STARTAN3"));
        } else {
            addDoomLine(level, a, b, addDoomSide(level, right, middle, "STARTAN3", "STEP6"),
                        addDoomSide(level, left, middle, "STARTAN3", "STEP6"), 4);
        }
    }
    // A closed loop, clockwise (y north) for the sector on its right; `left` per edge, -1 for
    // one-sided edges.
    void loop(const std::vector<std::pair<int, int>>& points, int right, const std::vector<int>& left = {}) {
        for (size_t i = 0; i < points.size(); ++i) {
            const auto& a = points[i];
            const auto& b = points[(i + 1) % points.size()];
            line(a.first, a.second, b.first, b.second, right, i < left.size() ? left[i] : -1);
        }
    }
};

struct OpenLevel {
    std::string name;
    DoomLevel level;
};

// A ring (sector 0) round a hole holding sector 1, in which an island of sector 0 stands round a
// hole holding sector 2: four loops of one sector nested four deep.
OpenLevel nestedLoops() {
    LevelBuilder b;
    const int ring = addDoomSector(b.level, 0, 128, "FLOOR4_8", "CEIL3_5");
    const int moat = addDoomSector(b.level, -32, 192, "NUKAGE1", "CEIL3_5");
    const int well = addDoomSector(b.level, 16, 256, "FLOOR0_1", "CEIL3_5");
    auto square = [](int lo, int hi) {  // clockwise, y north
        return std::vector<std::pair<int, int>>{{lo, lo}, {lo, hi}, {hi, hi}, {hi, lo}};
    };
    b.loop(square(0, 1024), ring);
    // The moat's outline faces the moat; the ring lies on its other side.
    b.loop(square(256, 768), moat, std::vector<int>(4, ring));
    b.loop(square(384, 640), ring, std::vector<int>(4, moat));
    b.loop(square(448, 576), well, std::vector<int>(4, ring));
    addDoomThing(b.level, 128, 128, 1);
    return {"nested", b.level};
}

// Two rooms whose facing walls stand one unit apart, joined by a corridor along their north
// side: a wall slab as thick as usual would stand three units into the other room.
OpenLevel wallOneUnitApart() {
    LevelBuilder b;
    const int west = addDoomSector(b.level, 0, 128, "FLOOR4_8", "CEIL3_5");
    const int east = addDoomSector(b.level, 8, 136, "FLOOR4_8", "CEIL3_5");
    const int hall = addDoomSector(b.level, 0, 160, "FLOOR4_8", "CEIL3_5");
    b.loop({{0, 0}, {0, 512}, {512, 512}, {512, 0}}, west, {-1, hall, -1, -1});
    b.loop({{513, 0}, {513, 512}, {1025, 512}, {1025, 0}}, east, {-1, hall, -1, -1});
    b.line(0, 512, 0, 640, hall);
    b.line(0, 640, 1025, 640, hall);
    b.line(1025, 640, 1025, 512, hall);
    b.line(513, 512, 512, 512, hall);
    addDoomThing(b.level, 256, 256, 1);
    return {"oneunit", b.level};
}

// A room with a diagonal wall holding a shallow switch recess: the recess's sides meet the
// diagonal at right angles, where the diagonal's mitred slabs reach past the recess's mouth.
OpenLevel diagonalRecess() {
    LevelBuilder b;
    const int room = addDoomSector(b.level, 0, 128, "FLOOR4_8", "CEIL3_5");
    const int recess = addDoomSector(b.level, 0, 72, "FLOOR4_8", "CEIL3_5");
    // Room: clockwise with the diagonal (512,256) -> (416,352) -> (352,416) -> (256,512).
    b.line(0, 0, 0, 512, room);
    b.line(0, 512, 256, 512, room);
    b.line(256, 512, 352, 416, room);
    b.line(352, 416, 416, 352, room, recess);
    b.line(416, 352, 512, 256, room);
    b.line(512, 256, 512, 0, room);
    b.line(512, 0, 0, 0, room);
    // The recess, 8.5 units deep, behind the two-sided mouth above.
    b.line(352, 416, 358, 422, recess);
    b.line(358, 422, 422, 358, recess);
    b.line(422, 358, 416, 352, recess);
    addDoomThing(b.level, 128, 128, 1);
    return {"recess", b.level};
}

// The same recess square to the axes, cut across the diagonal: its sides meet the diagonal at
// 45 degrees, where the diagonal's square slab ends stand beside the recess's mouth.
OpenLevel axisRecessOnDiagonal() {
    LevelBuilder b;
    const int room = addDoomSector(b.level, 0, 128, "FLOOR4_8", "CEIL3_5");
    const int recess = addDoomSector(b.level, 8, 72, "FLOOR4_8", "CEIL3_5");
    b.line(0, 0, 0, 512, room);
    b.line(0, 512, 256, 512, room);
    b.line(256, 512, 376, 392, room);
    b.line(376, 392, 392, 376, room, recess);
    b.line(392, 376, 512, 256, room);
    b.line(512, 256, 512, 0, room);
    b.line(512, 0, 0, 0, room);
    b.line(376, 392, 392, 392, recess);
    b.line(392, 392, 392, 376, recess);
    addDoomThing(b.level, 128, 128, 1);
    return {"axisrecess", b.level};
}

// Two rooms divided by a two-sided line at 30 degrees with a see-through middle texture.
OpenLevel maskAt30Degrees() {
    LevelBuilder b;
    const int south = addDoomSector(b.level, 0, 128, "FLOOR4_8", "CEIL3_5");
    const int north = addDoomSector(b.level, 0, 128, "FLOOR4_8", "CEIL3_5");
    b.line(0, 0, 384, 222, south, north, "MIDGRATE");
    b.line(384, 222, 384, 0, south);
    b.line(384, 0, 0, 0, south);
    b.line(0, 0, 0, 384, north);
    b.line(0, 384, 384, 384, north);
    b.line(384, 384, 384, 222, north);
    addDoomThing(b.level, 100, 250, 1);
    return {"mask30", b.level};
}

// A low, short corridor (N) on a 45-degree diagonal between a room (A) and a hall (H), its
// one-sided south-west wall running from A's corner to the corner of a room (T) whose east wall
// turns south there. Above and below the corridor's heights, A's corner is closed by the
// corridor wall's slab carried to A's heights; that slab's square far end stood up to 2.8 units
// inside T.
OpenLevel cornerFillerReachingRoundTheCorner() {
    LevelBuilder b;
    const int a = addDoomSector(b.level, 0, 128, "FLOOR4_8", "CEIL3_5");
    const int n = addDoomSector(b.level, 24, 96, "FLOOR4_8", "CEIL3_5");
    const int h = addDoomSector(b.level, 0, 128, "FLOOR4_8", "CEIL3_5");
    const int t = addDoomSector(b.level, 0, 128, "FLOOR4_8", "CEIL3_5");
    b.line(0, 0, 48, 48, n, h);
    b.line(48, 48, 64, 32, n);
    b.line(64, 32, 16, -16, n, a);
    b.line(16, -16, 0, 0, n);
    b.line(64, 32, 160, 32, a);
    b.line(160, 32, 160, -48, a);
    b.line(160, -48, 64, -48, a);
    b.line(64, -48, 16, -16, a);
    b.line(0, 0, -128, 0, h, t);
    b.line(-128, 0, -128, 128, h);
    b.line(-128, 128, 48, 128, h);
    b.line(48, 128, 48, 48, h);
    b.line(0, 0, 0, -128, t);
    b.line(0, -128, -128, -128, t);
    b.line(-128, -128, -128, 0, t);
    addDoomThing(b.level, -64, 64, 1);
    return {"cornerfiller", b.level};
}

// A room whose west side bends twice by less than a degree, as at freedoom1 E4M7's leak: the
// slabs of its two middle walls, mitred and put on whole units, had outer faces 0.07 degrees
// apart, one reaching 0.09 units past the other's plane. Both take one outer plane, through the
// whole-unit mitre points (44, -239) and (109, -129) of the offset lines at the bends before and
// after them.
OpenLevel nearlyCollinearWalls() {
    LevelBuilder b;
    const int room = addDoomSector(b.level, 64, 320, "FLOOR4_8", "CEIL3_5");
    b.loop({{48, -336}, {48, -240}, {76, -192}, {112, -132}, {208, -48}, {300, -48}, {300, -336}}, room);
    addDoomThing(b.level, 200, -200, 1);
    return {"nearplane", b.level};
}

class OpenLevels : public ::testing::TestWithParam<int> {};

std::vector<OpenLevel> openLevels() {
    return {nestedLoops(),        wallOneUnitApart(), diagonalRecess(), axisRecessOnDiagonal(),
            maskAt30Degrees(),    cornerFillerReachingRoundTheCorner(), nearlyCollinearWalls()};
}

}  // namespace

TEST_P(OpenLevels, OpenSpaceIsClearAndClosedAndTheLevelSeals) {
    const OpenLevel level = openLevels()[size_t(GetParam())];
    SCOPED_TRACE(level.name);
    TempFolder dir;
    ASSERT_EQ(writeFixtureFile(dir / "level.wad", doomLevelWad(level.level)), 0);
    std::vector<OpenSector> sectors;
    std::vector<OpenMask> masks;
    ASSERT_TRUE(doomOpenSectors(dir / "level.wad", "MAP01", sectors, masks));
    for (bool quake1 : {false, true}) {
        std::vector<std::string> args = {"-ResFile", "level.wad", "-Level", "map01", "out.map", "-Replace"};
        if (quake1) args.push_back("-Quake1");
        const ProgramRun run = runProgram(kBinary, args, dir.path, "", true, 120);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output.find("Failed to merge"), std::string::npos) << run.output;
        const std::string text = readText(dir / "out.map");
        const MapCheckResult r = checkMapText(text);
        EXPECT_TRUE(r.ok()) << r.report();
        const OpenCheckResult open = checkOpenSpace(text, sectors, masks);
        std::printf("%s%s: %s\n", level.name.c_str(), quake1 ? " (Quake I)" : "", open.report().c_str());
        EXPECT_GT(open.openPoints, 100);
        EXPECT_EQ(open.intruding, 0) << open.report();
        EXPECT_EQ(open.holes, 0) << open.report();
        EXPECT_EQ(sealedProblem(dir / "out.map", quake1), "") << run.output;
        if (level.name == "cornerfiller") {
            // The sampling grid passes over T's corner: one-unit squares there, sampled to a
            // tenth of a unit from their sides, stand where the slab's end stood.
            std::vector<OpenSector> probes;
            for (const auto& [x, y] : {std::pair{-1.5, -2.5}, std::pair{-2.5, -1.5}, std::pair{-1.0, -1.0}}) {
                OpenSector probe;
                probe.index = 3;
                probe.edges = {{x - 0.5, y - 0.5, x + 0.5, y - 0.5}, {x + 0.5, y - 0.5, x + 0.5, y + 0.5},
                               {x + 0.5, y + 0.5, x - 0.5, y + 0.5}, {x - 0.5, y + 0.5, x - 0.5, y - 0.5}};
                probe.ceiling.c = 128;
                probes.push_back(probe);
            }
            OpenCheckOptions near;
            near.margin = 0.1;
            const OpenCheckResult corner = checkOpenSpace(text, probes, {}, near);
            EXPECT_GT(corner.openPoints, 0);
            EXPECT_EQ(corner.intruding, 0) << corner.report();
        }
        if (level.name == "nearplane") {
            // Each of the two walls' slabs has a face on the one outer line.
            auto onOuterLine = [](const MapCheckPlane& plane) {
                for (const double* p : plane.points)
                    if (std::fabs((p[0] - 44) * 110 - (p[1] + 239) * 65) > 1e-9) return false;
                return true;
            };
            auto onWall = [](const MapCheckPlane& plane, double x1, double y1, double x2, double y2) {
                for (const double* p : plane.points)
                    if (std::fabs((p[0] - x1) * (y2 - y1) - (p[1] - y1) * (x2 - x1)) > 1e-9) return false;
                return plane.texture.find("startan3") != std::string::npos;
            };
            int shared = 0;
            for (const MapCheckBrush& brush : r.brushList) {
                bool wall = false, outer = false;
                for (const MapCheckPlane& plane : brush.planes) {
                    wall = wall || onWall(plane, 48, -240, 76, -192) || onWall(plane, 76, -192, 112, -132);
                    outer = outer || onOuterLine(plane);
                }
                shared += wall && outer;
            }
            EXPECT_EQ(shared, 2) << text;
        }
        if (level.name != "mask30") continue;
        // The mask is a slab of even thickness along its line: the brush with the mask's face
        // holds the line's length times the wall thickness (4) times the opening's height, but
        // for its far corners put on whole units (a wedge held half as much).
        double volume = 0;
        for (const MapCheckBrush& brush : r.brushList)
            for (const MapCheckPlane& plane : brush.planes)
                if (plane.texture.find("midgrate") != std::string::npos) volume = brush.volume;
        const double full = std::hypot(384.0, 222.0) * 4 * 128;
        EXPECT_NEAR(volume, full, 0.15 * full);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, OpenLevels, ::testing::Range(0, static_cast<int>(openLevels().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return openLevels()[size_t(info.param)].name;
                         });
