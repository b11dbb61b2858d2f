// Faces as Doom draws them, checked from outside on every level of freedoom1 and freedoom2 in
// both targets: the real program converts each WAD once per target, and the checker of
// fixtures/doomdraw reads the WAD itself, works out every wall part Doom draws with its texture
// and placement, and looks for it in the written map (fixtures/mapfaces). The table per level and
// the totals are printed; the shares must reach the thresholds below.
//
// TESS_FACES_BINARY names another build of the program to measure instead of this one;
// TESS_FACES_EXAMPLES sets how many failures are printed per level (3 unless told).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/doomdraw.h"
#include "fixtures/mapfaces.h"
#include "fixtures/runprogram.h"
#include "fixtures/tempfolder.h"
#include "fixtures/waddir.h"

namespace {

namespace fs = std::filesystem;

// Shares that must be reached over all levels of a target (1.0: every one). Each holds for the
// program as it stands (the figures of today in brackets) and is raised as the placement of
// textures, the sky and the masks are built.
constexpr double kMinFoundShare = 1.0;        // drawn wall parts met by a face at every point (all)
constexpr double kMinRightNameShare = 0.99998;  // drawn wall parts with the right texture (99.998%: 3 of 158,045 wrong)
constexpr double kMinPlacedShare = 1.0;        // of those, of known size, within half a texel (all)
constexpr double kMinSkyUpperShare = 1.0;      // uppers between two sky ceilings written as sky (all)
constexpr double kMinSkySectorShare = 1.0;     // sky ceilings written as sky (all)
constexpr double kMinSkyFloorShare = 1.0;      // floors of the sky flat written as sky (all)
constexpr double kMinHoleCoveredShare = 0.998; // "-" parts on a named face, not caulk (869 of 870)
constexpr double kMinMaskEntityShare = 1.0;    // masks in func_wall / func_illusionary as the line says (all)
constexpr double kMinMaskCutOutShare = 1.0;    // masks with a cut-out texture (all)
constexpr double kMinFlatNameShare = 1.0;      // floors and non-sky ceilings with the right flat (all)
constexpr double kMinFlatPlacedShare = 1.0;    // of all sampled flats, right name and on the grid (all)

std::string binary() {
    const char* other = std::getenv("TESS_FACES_BINARY");
    return other && *other ? other : TESS_BINARY;
}

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

struct Target {
    std::string wad, pattern;
    bool quake1 = false;
    std::string folder;
    ProgramRun run;
};

struct Row {
    const Target* target = nullptr;
    const DoomDrawLevel* level = nullptr;
    std::string error;
    DoomLevelCheck check;
};

void add(DoomLevelCheck& total, const DoomLevelCheck& c) {
    total.parts += c.parts;
    total.found += c.found;
    total.rightName += c.rightName;
    total.scaled += c.scaled;
    total.onCaulk += c.onCaulk;
    total.masks += c.masks;
    total.masksEntity += c.masksEntity;
    total.masksCutOut += c.masksCutOut;
    total.onDash += c.onDash;
    total.mirrored += c.mirrored;
    total.knownSize += c.knownSize;
    total.placed += c.placed;
    total.skyUppers += c.skyUppers;
    total.skyUppersRight += c.skyUppersRight;
    total.holes += c.holes;
    total.holesCovered += c.holesCovered;
    total.skySectors += c.skySectors;
    total.skySectorsRight += c.skySectorsRight;
    total.skyFloors += c.skyFloors;
    total.skyFloorsRight += c.skyFloorsRight;
    total.flats += c.flats;
    total.flatsRightName += c.flatsRightName;
    total.flatsPlaced += c.flatsPlaced;
}

size_t examplesPerLevel() {
    const char* n = std::getenv("TESS_FACES_EXAMPLES");
    return n && *n ? size_t(std::strtoul(n, nullptr, 10)) : 3;
}

double share(int part, int whole) { return whole == 0 ? 1.0 : double(part) / whole; }

void printRow(const char* name, const DoomLevelCheck& c) {
    auto ratio = [](int part, int whole) { return std::to_string(part) + "/" + std::to_string(whole); };
    const std::string masks =
        std::to_string(c.masksEntity) + "/" + std::to_string(c.masksCutOut) + "/" + std::to_string(c.masks);
    std::printf("%-6s %7d %7d %7d %7d %7d %7d %7d %13s %11s %7s %11s %6d %6d %6d %14s\n", name, c.parts, c.found,
                c.rightName, c.scaled, c.mirrored, c.knownSize, c.placed, ratio(c.skyUppersRight, c.skyUppers).c_str(),
                ratio(c.skySectorsRight, c.skySectors).c_str(), ratio(c.skyFloorsRight, c.skyFloors).c_str(),
                ratio(c.holesCovered, c.holes).c_str(), c.flats, c.flatsRightName, c.flatsPlaced, masks.c_str());
}

}  // namespace

TEST(DoomFaces, EveryDrawnWallPartIsFoundNamedAndPlaced) {
    for (const char* file : {"freedoom1.wad", "freedoom2.wad"})
        if (!fs::is_regular_file(freedoomPath(file))) GTEST_SKIP() << freedoomPath(file) << " is not installed";
    std::map<std::string, DoomDrawWad> wads;
    for (const char* file : {"freedoom1.wad", "freedoom2.wad"}) {
        std::ifstream in(freedoomPath(file), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string error;
        ASSERT_EQ(readDoomDrawWad(bytes, wads[file], error), 0) << file << ": " << error;
        ASSERT_FALSE(wads[file].levels.empty()) << file;
    }

    TempFolder dir;
    std::vector<Target> targets(4);
    for (size_t i = 0; i < targets.size(); ++i) {
        targets[i].wad = i % 2 == 0 ? "freedoom1.wad" : "freedoom2.wad";
        targets[i].pattern = i % 2 == 0 ? "e*" : "map*";
        targets[i].quake1 = i >= 2;
    }
    std::vector<std::thread> workers;
    for (size_t i = 0; i < targets.size(); ++i) {
        Target& t = targets[i];
        t.folder = dir / ("run" + std::to_string(i));
        fs::create_directories(t.folder);
        workers.emplace_back([&t] {
            std::vector<std::string> args = {"-ResFile", freedoomPath(t.wad), "-Level", t.pattern, "out", "-Replace"};
            if (t.quake1) args.push_back("-Quake1");
            t.run = runProgram(binary(), args, t.folder, "", true, 600);
        });
    }
    for (std::thread& w : workers) w.join();
    workers.clear();

    std::vector<Row> rows;
    for (const Target& t : targets) {
        ASSERT_EQ(t.run.status, 0) << t.wad << (t.quake1 ? " Quake I" : " Quake II") << "\n"
                                   << t.run.output.substr(t.run.output.size() > 3000 ? t.run.output.size() - 3000 : 0);
        for (const DoomDrawLevel& level : wads[t.wad].levels) rows.push_back({&t, &level, "", {}});
    }
    const size_t threads = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
    for (size_t k = 0; k < threads; ++k)
        workers.emplace_back([&, k] {
            for (size_t i = k; i < rows.size(); i += threads) {
                Row& r = rows[i];
                const std::string path = r.target->folder + "/out/" + lower(r.level->name) + ".map";
                std::ifstream in(path, std::ios::binary);
                if (!in) {
                    r.error = "no map " + path;
                    continue;
                }
                const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                MapFaces faces;
                if (readMapFaces(text, faces, r.error) != 0) continue;
                r.check = checkDoomFaces(*r.level, wads[r.target->wad], faces, {}, examplesPerLevel());
            }
        });
    for (std::thread& w : workers) w.join();

    for (int q1 = 0; q1 < 2; ++q1) {
        DoomLevelCheck total;
        std::printf("\n%s: wall parts drawn, met by a face, right name, of those scaled right, mirrored, of known "
                    "size, placed; uppers shown as sky; sky ceilings; sky floors; holes on a named face; other "
                    "flats sampled, right name, placed; masks in the right entity / cut out / of the right name\n",
                    q1 ? "Quake I" : "Quake II");
        std::printf("%-6s %7s %7s %7s %7s %7s %7s %7s %13s %11s %7s %11s %6s %6s %6s %14s\n", "level", "parts",
                    "found", "name", "scaled", "mirror", "sized", "placed", "sky uppers", "sky ceil", "sky fl",
                    "holes", "flats", "fname", "fplace", "masks");
        for (const Row& r : rows) {
            if (r.target->quake1 != bool(q1)) continue;
            SCOPED_TRACE(r.level->name + (q1 ? " (Quake I)" : " (Quake II)"));
            EXPECT_TRUE(r.error.empty()) << r.error;
            printRow(r.level->name.c_str(), r.check);
            for (const std::string& e : r.check.examples) std::printf("         %s\n", e.c_str());
            add(total, r.check);
        }
        printRow("total", total);
        std::printf("shares: found %.2f%%, right name %.2f%%, scaled right %.2f%% and mirrored %.2f%% of those, "
                    "placed %.2f%% of the right ones of known size, sky uppers %.2f%%, sky ceilings %.2f%%, sky "
                    "floors %.2f%%, holes covered %.2f%%, flats named %.2f%%, placed %.2f%%; "
                    "parts shown by caulk %d, by \"-\" %d; masks in the right entity %.2f%%, cut out %.2f%%\n",
                    100 * share(total.found, total.parts), 100 * share(total.rightName, total.parts),
                    100 * share(total.scaled, total.rightName), 100 * share(total.mirrored, total.rightName),
                    100 * share(total.placed, total.knownSize), 100 * share(total.skyUppersRight, total.skyUppers),
                    100 * share(total.skySectorsRight, total.skySectors),
                    100 * share(total.skyFloorsRight, total.skyFloors), 100 * share(total.holesCovered, total.holes),
                    100 * share(total.flatsRightName, total.flats), 100 * share(total.flatsPlaced, total.flats),
                    total.onCaulk, total.onDash, 100 * share(total.masksEntity, total.masks),
                    100 * share(total.masksCutOut, total.masks));
        std::fflush(stdout);
        SCOPED_TRACE(q1 ? "Quake I" : "Quake II");
        EXPECT_GT(total.parts, 0);
        EXPECT_GE(share(total.found, total.parts), kMinFoundShare);
        EXPECT_GE(share(total.rightName, total.parts), kMinRightNameShare);
        EXPECT_GE(share(total.placed, total.knownSize), kMinPlacedShare);
        EXPECT_GE(share(total.skyUppersRight, total.skyUppers), kMinSkyUpperShare);
        EXPECT_GE(share(total.skySectorsRight, total.skySectors), kMinSkySectorShare);
        EXPECT_GE(share(total.skyFloorsRight, total.skyFloors), kMinSkyFloorShare);
        EXPECT_GE(share(total.holesCovered, total.holes), kMinHoleCoveredShare);
        EXPECT_GE(share(total.masksEntity, total.masks), kMinMaskEntityShare);
        EXPECT_GE(share(total.masksCutOut, total.masks), kMinMaskCutOutShare);
        EXPECT_GE(share(total.flatsRightName, total.flats), kMinFlatNameShare);
        EXPECT_GE(share(total.flatsPlaced, total.flats), kMinFlatPlacedShare);
    }
}
