// A Doom level whose walls meet at one vertex hundreds of times, converted by the real program:
// a fan of 300 triangular lobes of one sector all touching at the centre, and a disc of 300
// wedges alternating between two sectors whose two-sided lines all leave the centre. The run
// ends (no hang in the wall linking, the clipping or the clean-up), every written brush is a
// valid solid, and its time and peak memory are printed and recorded as test properties.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/archives.h"
#include "fixtures/doomwriter.h"
#include "fixtures/faultrun.h"
#include "fixtures/mapcheck.h"
#include "fixtures/tempfolder.h"

namespace {

const std::string kBinary = TESS_BINARY;
constexpr double kPi = 3.14159265358979323846;

bool has(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

std::vector<uint8_t> levelWad(const DoomLevel& level) {
    const DoomLumps lumps = writeDoomLumps(level, false);
    return makeWad({{"MAP01", {}},
                    {"THINGS", writeDoomThings(level, false)},
                    {"LINEDEFS", lumps.lineDefs},
                    {"SIDEDEFS", lumps.sideDefs},
                    {"VERTEXES", lumps.vertexes},
                    {"SECTORS", lumps.sectors}});
}

int vertexAt(DoomLevel& level, double radius, double angle) {
    return addDoomVertex(level, static_cast<int>(std::lround(radius * std::cos(angle))),
                         static_cast<int>(std::lround(radius * std::sin(angle))));
}

// `lobes` triangles centre → outer → outer → centre, each two thirds of its angular step wide,
// clockwise (the sector on the right of every line), all in one sector.
DoomLevel fanLevel(int lobes) {
    DoomLevel level;
    const int s = addDoomSector(level, 0, 128, "FLOOR4_8", "CEIL3_5");
    const int centre = addDoomVertex(level, 0, 0);
    const double step = 2 * kPi / lobes;
    for (int i = 0; i < lobes; ++i) {
        const int p = vertexAt(level, 8192, i * step + step * 2 / 3);
        const int q = vertexAt(level, 8192, i * step);
        addDoomLine(level, centre, p, addDoomSide(level, s, "STARTAN3"));
        addDoomLine(level, p, q, addDoomSide(level, s, "STARTAN3"));
        addDoomLine(level, q, centre, addDoomSide(level, s, "STARTAN3"));
    }
    addDoomThing(level, 6000, 40, 1);
    return level;
}

// A disc of `wedges` wedges (an even count), wedge i in sector i % 2 with its own floor height:
// the radial lines are two-sided, the arcs one-sided.
DoomLevel discLevel(int wedges) {
    DoomLevel level;
    const int sectors[2] = {addDoomSector(level, 0, 256, "FLOOR4_8", "CEIL3_5"),
                            addDoomSector(level, 32, 256, "FLOOR5_1", "CEIL3_5")};
    const int centre = addDoomVertex(level, 0, 0);
    const double step = 2 * kPi / wedges;
    std::vector<int> rim;
    for (int i = 0; i < wedges; ++i) rim.push_back(vertexAt(level, 8192, i * step));
    for (int i = 0; i < wedges; ++i) {
        const int own = sectors[i % 2], before = sectors[(i + wedges - 1) % 2];
        // The radial line at the wedge's first angle: the wedge before it lies on its right.
        addDoomLine(level, centre, rim[static_cast<size_t>(i)],
                    addDoomSide(level, before, "-", "STARTAN3", "STARTAN3"),
                    addDoomSide(level, own, "-", "STARTAN3", "STARTAN3"), 4);
        addDoomLine(level, rim[static_cast<size_t>((i + 1) % wedges)], rim[static_cast<size_t>(i)],
                    addDoomSide(level, own, "STARTAN3"));
    }
    addDoomThing(level, 6000, 40, 1);
    return level;
}

TEST(LimitsDoom, HundredsOfWallsMeetingAtOneVertex) {
    struct Row {
        const char* name;
        DoomLevel level;
    } rows[] = {
        {"fan of 300 lobes in one sector", fanLevel(300)},
        {"disc of 300 wedges in two sectors", discLevel(300)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TempFolder dir;
        ASSERT_EQ(writeFixtureFile(dir / "x.wad", levelWad(r.level)), 0);
        FaultOptions options;
        options.timeoutSeconds = 60;
        options.measurePeak = true;
        const FaultRun run = runWithFault(
            kBinary, {"-ResFile", "x.wad", "-Level", "map01", "out.map"}, dir.path, options);
        EXPECT_EQ(run.signal, 0) << run.output;
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(has(run.output, "Processed in")) << run.output;
        EXPECT_TRUE(has(run.output, "warning(s)")) << run.output;
        const MapCheckResult map = checkMapFile(dir / "out.map", MapCheckOptions{MapFlavour::Quake2});
        EXPECT_TRUE(map.ok()) << map.report();
        EXPECT_GT(map.brushes, 300);
        if (std::getenv("LIMITS_DOOM_DUMP")) std::printf("%s\n", run.output.c_str());
        ::testing::Test::RecordProperty(std::string("maxRssKb ") + r.name, std::to_string(run.maxRssKb));
        const size_t counts = run.output.rfind(" warning(s), ");
        const size_t from = run.output.rfind('\n', counts) + 1;
        std::printf("limit run, %s: %.2f s, peak memory %ld kB, %d brushes, %s\n", r.name,
                    run.seconds, run.maxRssKb, map.brushes,
                    run.output.substr(from, run.output.find('\n', counts) - from).c_str());
    }
}

}  // namespace
