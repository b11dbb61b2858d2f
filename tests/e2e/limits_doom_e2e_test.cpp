// A Doom level whose walls meet at one vertex hundreds of times, converted by the real program:
// a fan of 300 triangular lobes of one sector all touching at the centre, and discs of 300 and
// 3,000 wedges alternating between two sectors whose two-sided lines all leave the centre (each
// wedge gets its floor, its ceiling, its slab and its corner fillers). The run
// ends (no hang in the wall linking, the clipping or the clean-up), every written brush is a
// valid solid, and its time and peak memory are printed and recorded as test properties.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/archives.h"
#include "fixtures/compilercheck.h"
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

// A room 512 units square with the player start, far off to the west, and a sector of its own
// whose outline runs through `points` (clockwise, so that the sector lies right of every line).
DoomLevel roomAndOutline(const std::vector<std::pair<int, int>>& points) {
    DoomLevel level;
    const int room = addDoomSector(level, 0, 128, "FLOOR4_8", "CEIL3_5");
    const int corners[4] = {addDoomVertex(level, -30000, 0), addDoomVertex(level, -30000, 512),
                            addDoomVertex(level, -29488, 512), addDoomVertex(level, -29488, 0)};
    for (int k = 0; k < 4; ++k) addDoomLine(level, corners[k], corners[(k + 1) % 4], addDoomSide(level, room, "STARTAN3"));
    addDoomThing(level, -29744, 256, 1);
    const int s = addDoomSector(level, 0, 256, "FLOOR5_1", "CEIL3_5");
    std::vector<int> v;
    for (const auto& [x, y] : points) v.push_back(addDoomVertex(level, x, y));
    for (size_t k = 0; k < v.size(); ++k) addDoomLine(level, v[k], v[(k + 1) % v.size()], addDoomSide(level, s, "STARTAN3"));
    return level;
}

// A comb of `teeth` teeth 10 wide and 40 long over a base 20 deep, its bottom edge at y = `y0`,
// clockwise; corner 2 + 4t is the top left corner of tooth t.
std::vector<std::pair<int, int>> combOutline(int teeth, int y0 = 0) {
    std::vector<std::pair<int, int>> p = {{0, y0}};
    for (int t = 0; t < teeth; ++t) {
        const int x = t * 20;
        p.insert(p.end(), {{x, y0 + 20}, {x, y0 + 60}, {x + 10, y0 + 60}, {x + 10, y0 + 20}});
    }
    p.push_back({teeth * 20 - 10, y0});
    return p;
}

// Large outlines that the ordinary splits or the fallback cut used to work on for half a minute:
// a comb of 6,002 corners with one tooth's top corner pulled down through the base, so that the
// outline crosses itself (the sector is reported as failed, the pieces cut before the failure
// stay); the comb moved off the origin with the x of that corner set to 0 (a spike across all
// the teeth to its left); and a comb of 4,002 corners with the y of that corner set to 0, onto
// the base's bottom edge, so that the outline touches itself there. Each run ends at once under
// a 4 GiB address space and writes a map the compiler seals.
TEST(LimitsDoom, LargeOutlinesThatCrossOrTouchThemselves) {
    std::vector<std::pair<int, int>> crossed = combOutline(1500);
    crossed[2 + 4 * 750].second = -40;
    std::vector<std::pair<int, int>> toAxis = combOutline(1500, 10000);
    for (auto& p : toAxis) p.first += 1000;
    toAxis[2 + 4 * 750].first = 0;
    std::vector<std::pair<int, int>> touching = combOutline(1000);
    touching[2 + 4 * 500].second = 0;
    struct Row {
        const char* name;
        std::vector<std::pair<int, int>> outline;
        std::vector<std::string> messages;
    } rows[] = {
        {"comb of 6,002 corners crossing itself", crossed, {"Failed to convert sector[1]"}},
        {"the comb with a corner at x = 0", toAxis, {"Floors: added 1502 brushes"}},
        {"comb of 4,002 corners touching itself", touching, {"Floors: added 1003 brushes"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TempFolder dir;
        ASSERT_EQ(writeFixtureFile(dir / "x.wad", doomLevelWad(roomAndOutline(r.outline))), 0);
        const FaultRun run = runWithFault(kBinary, {"-ResFile", "x.wad", "-Level", "map01", "out.map"},
                                          dir.path, boundedRunOptions());
        EXPECT_EQ(run.signal, 0) << run.output;
        ASSERT_EQ(run.status, 0) << run.output;
        for (const std::string& m : r.messages) EXPECT_TRUE(has(run.output, m)) << m << "\n" << run.output;
        const MapCheckResult map = checkMapFile(dir / "out.map", MapCheckOptions{MapFlavour::Quake2});
        EXPECT_TRUE(map.ok()) << map.report();
        if (std::getenv("LIMITS_DOOM_DUMP")) std::printf("%s\n", run.output.c_str());
        EXPECT_EQ(sealedProblem(dir / "out.map"), "");
        const size_t counts = run.output.rfind(" warning(s), ");
        const size_t from = run.output.rfind('\n', counts) + 1;
        std::printf("limit run, %s: %.2f s, peak memory %ld kB, %d brushes, %s\n", r.name, run.seconds,
                    run.maxRssKb, map.brushes, run.output.substr(from, run.output.find('\n', counts) - from).c_str());
    }
}

// The number after `label` in the program's output (the last such line), -1 when none.
int countAfter(const std::string& output, const std::string& label) {
    const size_t at = output.rfind(label);
    return at == std::string::npos ? -1 : std::atoi(output.c_str() + at + label.size());
}

// The rim corners of a disc of discLevel where the two arcs run on along one axis line (the
// three rim points share their x or their y). Every rim corner is where the arc of a wedge of the
// lower floor meets one of the higher floor; the lower wedge's slab then needs a filler (the
// higher wedge's slab carried down to the lower floor) to close the sliver its rounded mitre
// leaves against the higher wedge's wall line, except at these corners: there both slabs are
// rectangles on whole units with square ends on the line through the corner, so they meet flush
// and there is nothing to fill. A filler written there would be a valid copy of the higher
// wedge's slab, but one that closes no opening. Rounding the rim to whole units puts 13 such
// corners at each axis direction of the 3,000-wedge disc (9 on x or y = +-8192, 4 on +-8191):
// 52, which is why it writes 11,948 brushes, not 12,000 (3,000 floors, 3,000 ceilings, 3,000
// slabs and 2,948 fillers). The 300-wedge disc has none.
int flushRimCorners(const DoomLevel& level, int wedges) {
    auto rim = [&](int i) { return level.vertexes[size_t(1 + (i + wedges) % wedges)]; };
    int flush = 0;
    for (int i = 0; i < wedges; ++i) {
        const DoomVertex a = rim(i + 1), b = rim(i), c = rim(i - 1);
        flush += (a.x == b.x && b.x == c.x) || (a.y == b.y && b.y == c.y) ? 1 : 0;
    }
    return flush;
}

TEST(LimitsDoom, HundredsOfWallsMeetingAtOneVertex) {
    struct Row {
        const char* name;
        DoomLevel level;
        int wedges;  // a disc's: its floors, ceilings and walls are counted
    } rows[] = {
        {"fan of 300 lobes in one sector", fanLevel(300), 0},
        {"disc of 300 wedges in two sectors", discLevel(300), 300},
        {"disc of 3,000 wedges in two sectors", discLevel(3000), 3000},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TempFolder dir;
        ASSERT_EQ(writeFixtureFile(dir / "x.wad", doomLevelWad(r.level)), 0);
        FaultOptions options;
        options.timeoutSeconds = 240;  // a hang guard: about 10 s alone, several times that under sanitizers on a loaded machine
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
        if (r.wedges > 0) {
            EXPECT_EQ(countAfter(run.output, "Floors: added "), r.wedges);
            EXPECT_EQ(countAfter(run.output, "Ceilings: added "), r.wedges);
            const int flush = flushRimCorners(r.level, r.wedges);
            EXPECT_EQ(flush, r.wedges == 3000 ? 52 : 0);
            const int walls = r.wedges + (r.wedges - flush);  // a slab per arc, a filler per other corner
            EXPECT_EQ(countAfter(run.output, "Walls: added "), walls);
            // The boxes filling the void around the disc come on top.
            EXPECT_EQ(map.brushes, 2 * r.wedges + walls + countAfter(run.output, "Void: added "));
        }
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
