// The program on a generated Build map inside a generated GRP: the loadMap section with the
// bridge's and the clean-up's counts, the written map, and a map with broken links.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "fixtures/archives.h"
#include "fixtures/buildwriter.h"
#include "fixtures/compilercheck.h"
#include "fixtures/mapcheck.h"
#include "fixtures/runprogram.h"
#include "fixtures/tempfolder.h"

namespace {

const std::string kBinary = TESS_BINARY;

// Sector 0 holds two separate rooms (the clean-up makes two sectors of it); sector 1 lies east
// of the first room, the shared wall masked and linked.
BuildMap roomsMap() {
    BuildMap map;
    map.version = 7;
    addSector(map, {{0, 0}, {1024, 0}, {1024, 1024}, {0, 1024}}, -8192, 0);
    addHole(map, {{4096, 0}, {5120, 0}, {5120, 1024}, {4096, 1024}});  // a second outer loop
    addSector(map, {{1024, 0}, {2048, 0}, {2048, 1024}, {1024, 1024}}, -8192, 0);
    linkWallsAt(map, 1024, 0, 1024, 1024);
    map.walls[size_t(findWall(map, 1024, 0, 1024, 1024))].cstat = 0x10;
    map.posX = 512;
    map.posY = 512;
    map.posZ = -1024;
    return map;
}

// The output's lines with their indentation removed.
std::vector<std::string> trimmedLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const size_t first = line.find_first_not_of(' ');
        out.push_back(first == std::string::npos ? "" : line.substr(first));
    }
    return out;
}

// Index of the first line equal to `line` at or after `from`, or -1.
int findLine(const std::vector<std::string>& lines, const std::string& line, int from = 0) {
    for (int i = from; i < int(lines.size()); ++i)
        if (lines[size_t(i)] == line) return i;
    return -1;
}

ProgramRun convert(const TempFolder& dir, const BuildMap& map) {
    EXPECT_EQ(writeFixtureFile(dir / "x.grp", makeGrp({{"X.MAP", writeBuildMap(map, 7)}})), 0);
    return runProgram(kBinary, {"-ResFile", "x.grp", "-Level", "x.map", "out.map"}, dir.path, "",
                      true, 60);
}

}  // namespace

TEST(LoadMapProgram, PrintsTheCountsOfTheBridgeAndTheCleanUp) {
    TempFolder dir;
    const ProgramRun run = convert(dir, roomsMap());
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> lines = trimmedLines(run.output);
    const int section = findLine(lines, "-- loadMap --");
    ASSERT_GE(section, 0) << run.output;
    const std::vector<std::string> expected = {
        "loadSource: x.map", "mapVersion: Build v7", "numSectors: 2", "numWalls: 12",
        "numMasks: 1",       "numEntities: 1",
    };
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[size_t(section) + 1 + i], expected[i]) << run.output;
    const int clean = findLine(lines, ":: bridgeClean", section);
    ASSERT_GE(clean, 0) << run.output;
    const std::vector<std::string> cleaned = {"numSectors: 3 (+1)", "numWalls: 12", "numMasks: 1",
                                              "numEntities: 1"};
    for (size_t i = 0; i < cleaned.size(); ++i)
        EXPECT_EQ(lines[size_t(clean) + 1 + i], cleaned[i]) << run.output;
    EXPECT_GE(findLine(lines, "0 warning(s), 0 error(s)", clean), 0) << run.output;

    const MapCheckResult check = checkMapFile(dir / "out.map");
    EXPECT_TRUE(check.ok()) << check.report();
    bool start = false;
    for (const MapCheckEntity& e : check.entityList) {
        const std::string* cls = mapEntityValue(e, "classname");
        start |= cls && *cls == "info_player_start";
    }
    EXPECT_TRUE(start);
    EXPECT_EQ(sealedProblem(dir / "out.map"), "");
}

// Links that leave their arrays are warnings; the rest of the map still converts.
TEST(LoadMapProgram, BrokenLinksAreWarningsNotCrashes) {
    BuildMap map = roomsMap();
    const int sector1 = map.sectors[1].wallPtr;
    map.walls[size_t(sector1 + 1)].point2 = 30000;   // the east room's loop never closes
    map.walls[size_t(sector1)].nextWall = -300;      // and a link outside the walls
    map.walls[size_t(sector1)].cstat = 0x12;
    TempFolder dir;
    const ProgramRun run = convert(dir, map);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("links to wall 30000 outside the sector's walls"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("links to wall -300, outside the map's 12 walls"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("Discarded sector[1]"), std::string::npos) << run.output;
    // The two rooms of sector 0 are left.
    const std::vector<std::string> lines = trimmedLines(run.output);
    const int clean = findLine(lines, ":: bridgeClean");
    ASSERT_GE(clean, 0) << run.output;
    EXPECT_GE(findLine(lines, "numSectors: 2", clean), 0) << run.output;
    EXPECT_GE(findLine(lines, "numWalls: 8 (-4)", clean), 0) << run.output;
    EXPECT_TRUE(checkMapFile(dir / "out.map").ok());
    EXPECT_EQ(sealedProblem(dir / "out.map"), "");  // what is left of the level is closed
}
