// Whole conversions by the real program: the README's sample, several maps into one folder, a
// Monolith map loose in the working folder and the replace prompt. Every map written passes the
// independent checker and, when a map compiler is at hand, compiles sealed (Quake II: the
// sample's rooms are lower than the Quake I player hull).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../../tools/samplemap.h"
#include "fixtures/compilercheck.h"
#include "fixtures/mapcheck.h"
#include "fixtures/runprogram.h"
#include "fixtures/tempfolder.h"
#include "fixtures/texreaders.h"
#include "fixtures/textfile.h"

namespace {

namespace fs = std::filesystem;

const std::string kBinary = TESS_BINARY;

bool has(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

int classCount(const MapCheckResult& r, const std::string& classname) {
    int n = 0;
    for (const MapCheckEntity& e : r.entityList) {
        const std::string* value = mapEntityValue(e, "classname");
        if (value && *value == classname) ++n;
    }
    return n;
}

// The README's main command, run where the build puts the sample: the sample level becomes a
// Quake II map of sound brushes with the player start, and every tile it uses a WAL file of the
// tile's size in the folder its texture names give.
TEST(ConvertProgram, ReadmeCommandConvertsTheSample) {
    // The sample the build made is the one this test converts.
    const fs::path built = fs::path(kBinary).parent_path() / "sample";
    for (const auto& [name, bytes] : {std::pair{"sample.grp", sampleGrp()},
                                      std::pair{"quake2.pal", samplePalette8()}})
        if (fs::is_regular_file(built / name)) {
            EXPECT_EQ(readText((built / name).string()), std::string(bytes.begin(), bytes.end()))
                << name;
        }

    TempFolder dir;
    ASSERT_EQ(writeFixtureFile(dir / "sample.grp", sampleGrp()), 0);
    ASSERT_EQ(writeFixtureFile(dir / "quake2.pal", samplePalette8()), 0);
    const ProgramRun run = runProgram(kBinary,
                                      {"-ResFile", "sample.grp", "-Level", "sample.map", "out.map",
                                       "-textureWAL", "sample", "quake2.pal"},
                                      dir.path);
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char* line : {"Floors: added 9 brushes", "Ceilings: added 9 brushes",
                             "Walls: added 16 brushes", "Masks: added 1 brushes",
                             "mapFormat: Quake II", "0 warning(s), 0 error(s)",
                             "converting palette.dat to ACT", "dstPal: quake2.pal"})
        EXPECT_TRUE(has(run.output, line)) << line << "\n" << run.output;

    const MapCheckResult r = checkMapFile(dir / "out.map", MapCheckOptions{MapFlavour::Quake2});
    EXPECT_TRUE(r.ok()) << r.report();
    // Floors and ceilings split where collinear walls are placed apart; four boxes fill the void
    // around the rooms, and two caps lie under and over them.
    EXPECT_EQ(r.brushes, 41);
    EXPECT_EQ(classCount(r, "info_player_start"), 1);
    EXPECT_EQ(sealedProblem(dir / "out.map"), "");

    // The faces name sample/<tile>; each such tile is one WAL file of its size, nothing more.
    std::set<std::string> used, written;
    std::istringstream text(readText(dir / "out.map"));
    for (std::string line; std::getline(text, line);) {
        const size_t close = line.rfind(')');
        std::string name;
        if (line.empty() || line[0] != '(' || close == std::string::npos ||
            !(std::istringstream(line.substr(close + 1)) >> name) || name == "caulk")
            continue;
        ASSERT_EQ(name.rfind("sample/", 0), 0u) << line;
        used.insert(name.substr(7) + ".wal");
    }
    EXPECT_EQ(used.size(), 11u);  // walls 1 to 4, the mask {5, floors and ceilings 10 to 15
    EXPECT_TRUE(used.count("{5.wal"));  // the mask is cut out
    for (const auto& e : fs::directory_iterator(dir / "sample")) written.insert(e.path().filename());
    EXPECT_EQ(written, used);
    for (const std::string& file : written) {
        const std::string bytes = readText(dir / ("sample/" + file));
        ReadWal wal;
        ASSERT_EQ(readWalFile(std::vector<uint8_t>(bytes.begin(), bytes.end()), wal), 0) << file;
        const int tile = std::stoi(file[0] == '{' ? file.substr(1) : file);
        EXPECT_EQ(wal.texture.width, tile == 2 ? 32u : 64u) << file;
        EXPECT_EQ(wal.texture.height, tile == 5 ? 32u : 64u) << file;
    }
}

// The sample level is closed, so the real map compiler seals it. (Quake II only: its rooms are
// lower than the Quake I player hull, which then finds no open space for the start.)
TEST(ConvertProgram, SampleCompilesSealed) {
    if (compilerCheckScript().empty()) GTEST_SKIP() << compileMap("").line;
    TempFolder dir;
    ASSERT_EQ(writeFixtureFile(dir / "sample.grp", sampleGrp()), 0);
    const ProgramRun run =
        runProgram(kBinary, {"-ResFile", "sample.grp", "-Level", "sample.map", "out.map"}, dir.path);
    ASSERT_EQ(run.status, 0) << run.output;
    const CompileCheck c = compileMap(dir / "out.map");
    EXPECT_EQ(c.result, CompileResult::Ok) << c.line;
}

// A pattern that matches two maps makes a folder of the target and one map per job in it. The
// second map is the same level as a Monolith 7.00 map, which converts to the very same text.
TEST(ConvertProgram, SeveralJobsWriteIntoOneFolder) {
    TempFolder dir;
    ASSERT_EQ(writeFixtureFile(dir / "levels.grp",
                               makeGrp({{"ROOM1.MAP", writeBuildMap(sampleBuildMap(), 7)},
                                        {"ROOM2.MAP", writeMonolithMap(sampleBuildMap(), 0x0700)}})),
              0);
    const ProgramRun run =
        runProgram(kBinary, {"-ResFile", "levels.grp", "-Level", "*.map", "maps"}, dir.path);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(has(run.output, "mapVersion: Build v7.00")) << run.output;
    EXPECT_TRUE(has(run.output, "2 jobs processed in")) << run.output;
    EXPECT_TRUE(has(run.output, "Total: 0 warning(s), 0 error(s)")) << run.output;

    const std::string first = readText(dir / "maps/room1.map");
    const std::string second = readText(dir / "maps/room2.map");
    ASSERT_FALSE(first.empty()) << run.output;
    EXPECT_EQ(first, second);
    for (const char* name : {"maps/room1.map", "maps/room2.map"}) {
        const MapCheckResult r = checkMapFile(dir / name);
        EXPECT_TRUE(r.ok()) << name << ": " << r.report();
        EXPECT_EQ(sealedProblem(dir / name), "");
    }
}

// A map file loose in the working folder needs no archive; a Monolith 6.00 copy of the sample
// gives exactly the checked-in output of the Build map.
TEST(ConvertProgram, LooseMonolithMapInTheWorkingFolder) {
    TempFolder dir;
    ASSERT_EQ(writeFixtureFile(dir / "level.map", writeMonolithMap(sampleBuildMap(), 0x0600)), 0);
    // Its tiles lie loose beside it too: their sizes place the textures as in the golden map.
    ASSERT_EQ(writeFixtureFile(dir / "TILES000.ART", sampleArt()), 0);
    const ProgramRun run =
        runProgram(kBinary, {"-Level", "level.map", "out", "-TextureDummy", "base"}, dir.path);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(has(run.output, "mapVersion: Build v6.00")) << run.output;
    const std::string golden =
        readText(std::string(TESS_SOURCE_DIR) + "/tests/mapout/golden/sample_q2.map");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(readText(dir / "out.map"), golden);
    const MapCheckResult r = checkMapFile(dir / "out.map");
    EXPECT_TRUE(r.ok()) << r.report();
    EXPECT_EQ(sealedProblem(dir / "out.map"), "");
}

// An existing map is replaced only when the user agrees: the end of input answers No, "y" Yes,
// and -Replace does not ask.
TEST(ConvertProgram, ReplacePromptGuardsExistingFiles) {
    TempFolder dir;
    ASSERT_EQ(writeFixtureFile(dir / "sample.grp", sampleGrp()), 0);
    ASSERT_EQ(writeFixtureFile(dir / "out.map", fixtureBytes("keep me\r\n")), 0);
    const std::vector<std::string> args = {"-ResFile", "sample.grp", "-Level", "sample.map", "out.map"};
    const std::string question = "\"out.map\" already exists, replace? [Yes/No/Always]";

    ProgramRun run = runProgram(kBinary, args, dir.path);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(has(run.output, question)) << run.output;
    EXPECT_EQ(readText(dir / "out.map"), "keep me\r\n");

    run = runProgram(kBinary, args, dir.path, "y");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string replaced = readText(dir / "out.map");
    EXPECT_TRUE(checkMapText(replaced).ok()) << replaced.substr(0, 200);
    EXPECT_EQ(sealedProblem(dir / "out.map"), "");

    ASSERT_EQ(writeFixtureFile(dir / "out.map", fixtureBytes("keep me\r\n")), 0);
    std::vector<std::string> always = args;
    always.push_back("-Replace");
    run = runProgram(kBinary, always, dir.path);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_FALSE(has(run.output, "already exists")) << run.output;
    EXPECT_EQ(readText(dir / "out.map"), replaced);
}

}  // namespace
