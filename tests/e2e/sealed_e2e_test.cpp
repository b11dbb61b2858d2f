// Closed levels that used to come out unsealed: each converts without losing any floor, keeps
// its start in the open, keeps the open space of every sector open and closed below and above
// (sampled from the level's own record) and compiles sealed in the real map compiler (when one
// is at hand).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "convert/brushes.h"
#include "fixtures/archives.h"
#include "fixtures/buildwriter.h"
#include "fixtures/compilercheck.h"
#include "fixtures/geomprint.h"
#include "fixtures/logcapture.h"
#include "fixtures/mapcheck.h"
#include "fixtures/opencheck.h"
#include "fixtures/runprogram.h"
#include "fixtures/sealedmaps.h"
#include "fixtures/tempfolder.h"
#include "fixtures/textfile.h"
#include "resources/reslist.h"
#include "sectors/loadmap.h"
#include "sectors/sectormap.h"

namespace {

const std::string kBinary = TESS_BINARY;

// Signed area of a sector's loops in the cleaned map: the outline less its holes.
double sectorArea(const SectorMap& map, int s) {
    const Sector& sector = map.sectors[size_t(s)];
    double sum = 0;
    for (int w = sector.wallPtr; w < sector.wallPtr + sector.wallNum; ++w) {
        const Wall& a = map.walls[size_t(w)];
        const Wall& b = map.walls[size_t(a.pt2)];
        sum += double(a.x) * b.y - double(b.x) * a.y;
    }
    return sum / 2;
}

// Loads the level in-process and converts it; every sector with floor area must have floor
// pieces covering exactly that area. Returns the text of what went wrong, "" when nothing.
std::string lostArea(const std::string& grp) {
    LogCapture cap;
    ResList list;
    if (resAddArchive(list, grp) != 0) return "cannot add " + grp;
    SectorMap map;
    if (loadMap(list, "level.map", 2, map) != 0) {
        resFree(list);
        return "not loaded: " + cap.text;
    }
    std::vector<int16_t> skip(size_t(map.numSectors), 0);
    convertMap(map, skip, 0, 0, 0, 0);
    std::string problems;
    for (int s = 0; s < map.numSectors; ++s) {
        const double want = sectorArea(map, s);
        double got = 0;
        for (const Shape& shape : map.areas[size_t(s)].shapes) got += shapeArea(shape);
        if (std::fabs(got - want) > 1e-9 * std::fabs(want) + 1e-9)
            problems += "sector " + std::to_string(s) + ": floor " + std::to_string(got) +
                        " of " + std::to_string(want) + "\n";
    }
    mapClear(map);
    resFree(list);
    return problems;
}

}  // namespace

// One test per level, so that the compiler runs in parallel under ctest.
class SealedLevels : public ::testing::TestWithParam<int> {};

TEST_P(SealedLevels, ConvertsWithoutLosingAreaAndCompilesSealed) {
    const SealedLevel level = sealedLevels()[size_t(GetParam())];
    SCOPED_TRACE(level.name);
    TempFolder dir;
    const std::string grp = dir / "level.grp";
    ASSERT_EQ(writeFixtureFile(grp, makeGrp({{"LEVEL.MAP", writeBuildMap(level.map, level.version)}})),
              0);
    EXPECT_EQ(lostArea(grp), "");
    for (bool quake1 : {false, true}) {
        if (quake1 && !level.quake1) continue;
        std::vector<std::string> args = {"-ResFile", "level.grp", "-Level", "level.map",
                                         "out.map", "-Replace"};
        if (quake1) args.push_back("-Quake1");
        const ProgramRun run = runProgram(kBinary, args, dir.path, "", true, 120);
        ASSERT_EQ(run.status, 0) << run.output;
        const MapCheckResult r = checkMapFile(dir / "out.map");
        EXPECT_TRUE(r.ok()) << r.report();
        std::vector<OpenSector> sectors;
        std::vector<OpenMask> masks;
        buildOpenSectors(level.map, sectors, masks);
        // Sloped planes are held to a tenth of a unit.
        OpenCheckOptions options;
        options.height = options.solidDepth = 0.1;
        const OpenCheckResult open = checkOpenSpace(readText(dir / "out.map"), sectors, masks, options);
        std::printf("%s%s: %s\n", level.name.c_str(), quake1 ? " (Quake I)" : "", open.report().c_str());
        EXPECT_GT(open.openPoints, 0);
        EXPECT_EQ(open.intruding, 0) << open.report();
        EXPECT_EQ(open.holes, 0) << open.report();
        EXPECT_EQ(sealedProblem(dir / "out.map", quake1), "") << run.output;
    }
    if (compilerCheckScript().empty())
        GTEST_SKIP() << "converted and checked, not compiled: " << compileMap("").line;
}

INSTANTIATE_TEST_SUITE_P(Levels, SealedLevels,
                         ::testing::Range(0, static_cast<int>(sealedLevels().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return sealedLevels()[size_t(info.param)].name;
                         });
