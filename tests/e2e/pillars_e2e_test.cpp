// A hall with two round pillars of 64 corners standing close: cut out of the hall's floor and
// ceiling corner by corner, the diagonals from one pillar's corners all end at the nearest corner
// of the other, a fan of slivers a degree or less apart where the real compiler leaves an empty
// column that leaks. Where a pillar is solid at the hall's floor or ceiling brush (its floor
// higher, its ceiling lower), the hall's pieces reach into it along chords and the fan is gone;
// where it is not, the pillar's outline is kept exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "convert/clip.h"
#include "convert/sector2area.h"
#include "fixtures/archives.h"
#include "fixtures/compilercheck.h"
#include "fixtures/doomwriter.h"
#include "fixtures/logcapture.h"
#include "fixtures/mapcheck.h"
#include "fixtures/opencheck.h"
#include "fixtures/runprogram.h"
#include "fixtures/tempfolder.h"
#include "fixtures/textfile.h"
#include "resources/reslist.h"
#include "sectors/loadmap.h"
#include "sectors/sectormap.h"
#include "support/geometry.h"

namespace {

const std::string kBinary = TESS_BINARY;
constexpr double kPi = 3.14159265358979323846;

enum class Pillar { Sector, Void, SectorAroundPit };

// A ring of 64 corners round (cx, cy), counter-clockwise.
std::vector<int> ringAt(DoomLevel& level, double cx, double cy, double radius) {
    std::vector<int> ring;
    for (int i = 0; i < 64; ++i)
        ring.push_back(addDoomVertex(level, int(std::lround(cx + radius * std::cos(2 * kPi * i / 64))),
                                     int(std::lround(cy + radius * std::sin(2 * kPi * i / 64)))));
    return ring;
}

// The hall (sector 0: floor 0, ceiling 256, 2048 square) and two pillars of radius 72 and 64
// corners 415 units apart centre to centre: sectors with the given heights, the void (one-sided
// walls), or such sectors round a pit (radius 24, floor -32) of their own.
DoomLevel pillarHall(Pillar kind, int pillarFloor, int pillarCeiling) {
    DoomLevel level;
    const int hall = addDoomSector(level, 0, 256, "FLOOR4_8", "CEIL3_5");
    const int c[4] = {addDoomVertex(level, -1024, -1024), addDoomVertex(level, -1024, 1024),
                      addDoomVertex(level, 1024, 1024), addDoomVertex(level, 1024, -1024)};
    for (int k = 0; k < 4; ++k) addDoomLine(level, c[k], c[(k + 1) % 4], addDoomSide(level, hall, "STARTAN3"));
    for (const auto& [cx, cy] : {std::pair{0.0, 0.0}, std::pair{-300.0, -290.0}}) {
        const std::vector<int> ring = ringAt(level, cx, cy, 72);
        // Counter-clockwise: the hall lies right of every line.
        if (kind == Pillar::Void) {
            for (int i = 0; i < 64; ++i)
                addDoomLine(level, ring[size_t(i)], ring[size_t((i + 1) % 64)], addDoomSide(level, hall, "STARTAN3"));
            continue;
        }
        const int pillar = addDoomSector(level, pillarFloor, pillarCeiling, "FLOOR5_1", "CEIL3_5");
        for (int i = 0; i < 64; ++i)
            addDoomLine(level, ring[size_t(i)], ring[size_t((i + 1) % 64)],
                        addDoomSide(level, hall, "-", "STARTAN3", "STARTAN3"), addDoomSide(level, pillar, "-"), 4);
        if (kind != Pillar::SectorAroundPit) continue;
        const int pit = addDoomSector(level, -32, pillarCeiling, "FLOOR5_1", "CEIL3_5");
        const std::vector<int> inner = ringAt(level, cx, cy, 24);
        for (int i = 0; i < 64; ++i)
            addDoomLine(level, inner[size_t(i)], inner[size_t((i + 1) % 64)],
                        addDoomSide(level, pillar, "-", "STARTAN3", "STARTAN3"), addDoomSide(level, pit, "-"), 4);
    }
    addDoomThing(level, -900, -900, 1);
    return level;
}

struct Cut {
    double area = 0.0;  // of the pieces
    int fan = 0;        // the most pieces with a corner under 3 degrees at one point
};

// The hall's floor (mode 0) or ceiling (mode 1) cut as the conversion cuts it.
Cut hallCut(const SectorMap& map, int mode) {
    Cut cut;
    Area area;
    if (sector2Area(map, 0, area, mode) != 0 || areaClip(area) != 0) return cut;
    std::map<std::pair<double, double>, int> thin;
    for (const Shape& shape : area.shapes) {
        const std::vector<Vertex>& v = shape.vertices;
        const size_t n = v.size();
        if (n < 3) continue;
        for (size_t i = 0; i < n; ++i)
            cut.area += (v[i].pos.x * v[(i + 1) % n].pos.y - v[(i + 1) % n].pos.x * v[i].pos.y) / 2;
        for (size_t i = 0; i < n; ++i)
            if (angleAt(v[(i + n - 1) % n].pos, v[i].pos, v[(i + 1) % n].pos, 360) < 3.0)
                cut.fan = std::max(cut.fan, ++thin[{v[i].pos.x, v[i].pos.y}]);
    }
    cut.area = std::fabs(cut.area);
    return cut;
}

}  // namespace

TEST(Pillars, HallCutsAroundRoundPillarsWithoutAFanOfSlivers) {
    struct Row {
        const char* name;
        Pillar kind;
        int floor, ceiling;     // the pillars'
        bool floorInto, ceilingInto;  // the hall's floor / ceiling reaches into the pillars
    } rows[] = {
        {"pillars higher on the floor and lower at the ceiling", Pillar::Sector, 24, 192, true, true},
        {"pillars of the void", Pillar::Void, 0, 0, true, true},
        {"pillars of the hall's heights", Pillar::Sector, 0, 256, false, false},
        {"pits under pillars reaching the ceiling", Pillar::Sector, -32, 256, false, false},
        {"higher pillars round a pit of their own", Pillar::SectorAroundPit, 24, 192, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TempFolder dir;
        ASSERT_EQ(writeFixtureFile(dir / "x.wad", doomLevelWad(pillarHall(r.kind, r.floor, r.ceiling))), 0);
        LogCapture cap;
        ResList list;
        ASSERT_EQ(resAddArchive(list, dir / "x.wad"), 0);
        SectorMap map;
        ASSERT_EQ(loadMap(list, "map01", 1, map), 0) << cap.text;
        // The hall's own area, worked out from its loops: the square less two pillars.
        const Sector& own = map.sectors[0];
        double hall = 0.0;
        for (int w = own.wallPtr; w < own.wallPtr + own.wallNum; ++w) {
            const Wall& a = map.walls[size_t(w)];
            const Wall& b = map.walls[size_t(a.pt2)];
            hall += (double(a.x) * b.y - double(b.x) * a.y) / 2;
        }
        hall = std::fabs(hall);
        ASSERT_LT(hall, 2048.0 * 2048.0 - 30000.0);
        for (int mode = 0; mode < 2; ++mode) {
            SCOPED_TRACE(mode == 0 ? "floor" : "ceiling");
            const Cut cut = hallCut(map, mode);
            if (mode == 0 ? r.floorInto : r.ceilingInto) {
                EXPECT_GT(cut.area, hall + 100.0);
                EXPECT_LT(cut.area, 2048.0 * 2048.0);
                EXPECT_LE(cut.fan, 2);
            } else {
                EXPECT_NEAR(cut.area, hall, 1e-6 * hall);
            }
        }
        mapClear(map);
        resFree(list);

        std::vector<OpenSector> sectors;
        std::vector<OpenMask> masks;
        ASSERT_TRUE(doomOpenSectors(dir / "x.wad", "MAP01", sectors, masks));
        for (bool quake1 : {false, true}) {
            SCOPED_TRACE(quake1 ? "Quake I" : "Quake II");
            std::vector<std::string> args = {"-ResFile", "x.wad", "-Level", "map01", "out.map", "-Replace"};
            if (quake1) args.push_back("-Quake1");
            const ProgramRun run = runProgram(kBinary, args, dir.path, "", true, 120);
            ASSERT_EQ(run.status, 0) << run.output;
            const MapCheckResult check = checkMapFile(dir / "out.map");
            EXPECT_TRUE(check.ok()) << check.report();
            const OpenCheckResult open = checkOpenSpace(readText(dir / "out.map"), sectors, masks);
            EXPECT_GT(open.openPoints, 0);
            EXPECT_EQ(open.intruding, 0) << open.report();
            EXPECT_EQ(open.holes, 0) << open.report();
            // Pillars cut out exactly keep the fan: only those cut along chords on both planes
            // are held to compile sealed.
            if (r.floorInto && r.ceilingInto) {
                EXPECT_EQ(sealedProblem(dir / "out.map", quake1), "") << run.output;
            }
        }
    }
    if (compilerCheckScript().empty()) GTEST_SKIP() << "converted and checked, not compiled: " << compileMap("").line;
}
