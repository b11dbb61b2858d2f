// The real program on every level of Debian's Freedoom WADs: one run per WAD and output flavour,
// no level refused, every brush passing the independent checker, every level with its player
// start; the table of sectors, brushes, warnings and errors is printed. A Hexen level made from
// a Freedoom level gives the same map, and so does every level rewritten as UDMF. The real map compiler, when at hand, seals the levels.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/archives.h"
#include "fixtures/compilercheck.h"
#include "fixtures/mapcheck.h"
#include "fixtures/opencheck.h"
#include "fixtures/runprogram.h"
#include "fixtures/tempfolder.h"
#include "fixtures/textfile.h"
#include "fixtures/udmfwriter.h"
#include "fixtures/waddir.h"

namespace {

namespace fs = std::filesystem;

const std::string kBinary = TESS_BINARY;

struct LevelRow {
    std::string name;
    int wadSectors = -1;
    int written = -1;
    int brushes = 0;
    int warnings = -1, errors = -1;
    bool start = false;
    std::string problems;               // from the checker
    std::vector<std::string> discards;  // the program's reasons for sectors left out
};

std::string trimmed(const std::string& line) {
    size_t b = line.find_first_not_of(' ');
    size_t e = line.find_last_not_of(" \r");
    return b == std::string::npos ? "" : line.substr(b, e - b + 1);
}

// ExMy or MAPxx.
bool isLevelMarker(const std::string& n) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (n.size() == 4 && n[0] == 'E' && digit(n[1]) && n[2] == 'M' && digit(n[3])) return true;
    return n.size() == 5 && n.compare(0, 3, "MAP") == 0 && digit(n[3]) && digit(n[4]);
}

// The number at the start of `text`, or -1.
int leadingNumber(const std::string& text) {
    size_t n = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
    return n == 0 ? -1 : std::stoi(text.substr(0, n));
}

// Sector counts of the WAD's levels, from its SECTORS lumps (26 bytes a sector).
std::map<std::string, int> wadSectorCounts(const std::string& wad) {
    std::map<std::string, int> out;
    std::vector<WadLump> lumps;
    if (!readWadLumps(wad, lumps)) return out;
    std::string level;
    for (const WadLump& l : lumps) {
        if (isLevelMarker(l.name)) level = l.name;
        if (l.name == "SECTORS" && !level.empty()) {
            std::string lower = level;
            for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
            out[lower] = int(l.size / 26);
        }
    }
    return out;
}

// One row per job of the program's output.
std::vector<LevelRow> parseRun(const std::string& output) {
    std::vector<LevelRow> rows;
    std::istringstream in(output);
    for (std::string raw; std::getline(in, raw);) {
        const std::string line = trimmed(raw);
        if (line.rfind("loadSource: ", 0) == 0) {
            rows.push_back({});
            rows.back().name = line.substr(12);
            continue;
        }
        if (rows.empty()) continue;
        LevelRow& row = rows.back();
        if (line.rfind("numSectors: ", 0) == 0) row.written = leadingNumber(line.substr(12));  // last: cleaned
        if (line.find("Discarded") != std::string::npos || line.find("lost in scaling") != std::string::npos ||
            line.find("Failed to solve") != std::string::npos || line.find("lies in no sector") != std::string::npos)
            row.discards.push_back(line);
        // "W warning(s), E error(s)" closes the job.
        const size_t comma = line.find(" warning(s), ");
        if (comma != std::string::npos && leadingNumber(line) >= 0 && line.size() > 9 &&
            line.compare(line.size() - 9, 9, " error(s)") == 0) {
            row.warnings = leadingNumber(line);
            row.errors = leadingNumber(line.substr(comma + 13));
        }
    }
    return rows;
}

// One run of the program over every level of a WAD matching `pattern`, in one flavour.
struct WadRun {
    std::string file, pattern;
    bool quake1 = false;
    size_t levels = 0;
    std::string folder;
    ProgramRun run;
    std::vector<LevelRow> rows;
};

void convertAll(WadRun& w) {
    std::vector<std::string> args = {"-ResFile", freedoomPath(w.file), "-Level", w.pattern, "out", "-Replace"};
    if (w.quake1) args.push_back("-Quake1");
    w.run = runProgram(kBinary, args, w.folder, "", true, 300);
    w.rows = parseRun(w.run.output);
    const std::map<std::string, int> wadCounts = wadSectorCounts(freedoomPath(w.file));
    for (LevelRow& row : w.rows) {
        auto it = wadCounts.find(row.name);
        if (it != wadCounts.end()) row.wadSectors = it->second;
    }
}

void checkLevel(const WadRun& w, LevelRow& row) {
    const MapCheckOptions options{w.quake1 ? MapFlavour::Quake1 : MapFlavour::Quake2};
    const MapCheckResult r = checkMapFile(w.folder + "/out/" + row.name + ".map", options);
    row.brushes = r.brushes;
    if (!r.ok()) row.problems = r.report().substr(0, 2000);
    // The compiler takes one contents per brush: faces that disagree (a mask's hidden faces
    // beside its cut-out ones, a wall of the sky's picture on a solid slab) make it warn and pick
    // one.
    if (const std::string mixed = mapMixedContents(r); !mixed.empty())
        row.problems += "mixed contents: " + mixed;
    for (const MapCheckEntity& e : r.entityList) {
        const std::string* cls = mapEntityValue(e, "classname");
        row.start |= cls && *cls == "info_player_start";
    }
}

void printTable(const std::string& title, const std::vector<LevelRow>& rows) {
    std::printf("%s\n%-6s %8s %8s %8s %8s %7s\n", title.c_str(), "level", "sectors", "written", "brushes",
                "warnings", "errors");
    for (const LevelRow& r : rows) {
        std::printf("%-6s %8d %8d %8d %8d %7d\n", r.name.c_str(), r.wadSectors, r.written, r.brushes, r.warnings,
                    r.errors);
        for (const std::string& d : r.discards) std::printf("         %s\n", d.c_str());
    }
    std::fflush(stdout);
}

// A WAD lump's bytes.
std::vector<uint8_t> lumpBytes(const std::string& wad, const WadLump& l) {
    std::ifstream in(wad, std::ios::binary);
    std::vector<uint8_t> out(l.size);
    in.seekg(l.position);
    in.read(reinterpret_cast<char*>(out.data()), std::streamsize(out.size()));
    return out;
}

void put16(std::vector<uint8_t>& out, const uint8_t* p) {
    out.push_back(p[0]);
    out.push_back(p[1]);
}

}  // namespace

// Both WADs in both flavours: the four runs at once, then every map checked on several threads.
TEST(FreedoomLevels, EveryLevelConvertsToQuake2AndQuake1) {
    for (const char* file : {"freedoom1.wad", "freedoom2.wad"})
        if (!fs::is_regular_file(freedoomPath(file))) GTEST_SKIP() << freedoomPath(file) << " is not installed";
    TempFolder dir;
    std::vector<WadRun> runs(4);
    const char* files[4] = {"freedoom1.wad", "freedoom2.wad", "freedoom1.wad", "freedoom2.wad"};
    for (size_t i = 0; i < 4; ++i) {
        runs[i].file = files[i];
        runs[i].pattern = i % 2 == 0 ? "e*" : "map*";
        runs[i].levels = i % 2 == 0 ? 36 : 32;
        runs[i].quake1 = i >= 2;
    }
    std::vector<std::thread> workers;
    for (size_t i = 0; i < runs.size(); ++i) {
        runs[i].folder = dir / ("run" + std::to_string(i));
        fs::create_directories(runs[i].folder);
        workers.emplace_back([&, i] { convertAll(runs[i]); });
    }
    for (std::thread& t : workers) t.join();
    workers.clear();
    std::vector<std::pair<WadRun*, LevelRow*>> jobs;
    for (WadRun& w : runs)
        for (LevelRow& row : w.rows) jobs.push_back({&w, &row});
    const size_t threads = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
    for (size_t t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (size_t i = t; i < jobs.size(); i += threads) checkLevel(*jobs[i].first, *jobs[i].second);
        });
    for (std::thread& t : workers) t.join();

    for (const WadRun& w : runs) {
        SCOPED_TRACE(w.file + (w.quake1 ? " (Quake I)" : " (Quake II)"));
        EXPECT_EQ(w.run.status, 0) << w.run.output.substr(0, 4000);
        ASSERT_EQ(w.rows.size(), w.levels);
        if (!w.quake1) printTable(w.file + " (Quake II)", w.rows);
        for (const LevelRow& r : w.rows) {
            SCOPED_TRACE(r.name);
            EXPECT_TRUE(fs::is_regular_file(w.folder + "/out/" + r.name + ".map")) << "not written";
            EXPECT_GT(r.written, 0);
            EXPECT_GT(r.wadSectors, 0);
            EXPECT_GE(r.errors, 0) << "the job did not finish";
            // Every sector converts (where the usual cut fails the fallback's does, and the
            // failure counts as a warning): a Freedoom level reports no error.
            EXPECT_EQ(r.errors, 0);
            EXPECT_GT(r.brushes, 100);
            EXPECT_TRUE(r.problems.empty()) << r.problems;
            EXPECT_TRUE(r.start) << "no info_player_start";
        }
    }
}

// MAP01 of freedoom2 rewritten in the Hexen layouts (20-byte things, 16-byte lines) behind a
// MAP01 marker with data and a BEHAVIOR lump: the same map, named Hexen.
TEST(FreedoomLevels, HexenLayoutOfAFreedoomLevelGivesTheSameMap) {
    const std::string wad = freedoomPath("freedoom2.wad");
    if (!fs::is_regular_file(wad)) GTEST_SKIP() << wad << " is not installed";
    std::vector<WadLump> lumps;
    ASSERT_TRUE(readWadLumps(wad, lumps));
    std::map<std::string, std::vector<uint8_t>> level;
    for (size_t i = 0; i < lumps.size(); ++i)
        if (lumps[i].name == "MAP01") {
            for (size_t k = i + 1; k < lumps.size() && k < i + 11; ++k)
                level[lumps[k].name] = lumpBytes(wad, lumps[k]);
            break;
        }
    ASSERT_EQ(level.count("THINGS"), 1u);
    // The texture definitions go along: the walls' placement needs their sizes.
    std::map<std::string, std::vector<uint8_t>> definitions;
    for (const WadLump& lump : lumps)
        if (lump.name == "PNAMES" || lump.name == "TEXTURE1" || lump.name == "TEXTURE2")
            definitions[lump.name] = lumpBytes(wad, lump);
    const std::vector<uint8_t>& things = level["THINGS"];
    const std::vector<uint8_t>& lines = level["LINEDEFS"];
    std::vector<uint8_t> hexThings, hexLines;
    for (size_t t = 0; t + 10 <= things.size(); t += 10) {
        const uint8_t* p = &things[t];
        const uint8_t zero[2] = {0, 0};
        put16(hexThings, zero);   // thing id
        put16(hexThings, p);      // x
        put16(hexThings, p + 2);  // y
        put16(hexThings, zero);   // height above the floor
        put16(hexThings, p + 4);  // angle
        put16(hexThings, p + 6);  // type
        // Flags: the skills and ambush as they are; Doom's "not in single player / deathmatch /
        // coop" bits (0x10, 0x20, 0x40) turned into Hexen's "in" bits (0x100, 0x400, 0x200).
        const int doomFlags = p[8] | (p[9] << 8);
        const int hexFlags = (doomFlags & 0x0F) | (doomFlags & 0x10 ? 0 : 0x100) | (doomFlags & 0x20 ? 0 : 0x400) |
                             (doomFlags & 0x40 ? 0 : 0x200);
        const uint8_t flagBytes[2] = {uint8_t(hexFlags & 0xFF), uint8_t(hexFlags >> 8)};
        put16(hexThings, flagBytes);
        for (int k = 0; k < 6; ++k) hexThings.push_back(0);  // special, arguments
    }
    // Doom line types as the Hexen specials that do the same (19 as ZDoom's Floor_LowerToHighest;
    // Hexen speeds in 1/8 unit a tic,
    // delays in tics; -1 stands for the line's tag, and a door with tag 0 opens the sector
    // behind the line), with Hexen's activation (0 walk, 1 use, 3 shoot) and repeat bit; any
    // other special is dropped.
    struct HexenForm {
        int doom, action, spac;
        bool repeat;
        int args[4];
    };
    static const HexenForm kForms[] = {
        {1, 12, 1, true, {0, 16, 150, 0}},      {26, 13, 1, true, {0, 16, 150, 2}},
        {27, 13, 1, true, {0, 16, 150, 3}},     {28, 13, 1, true, {0, 16, 150, 1}},
        {31, 11, 1, false, {0, 16, 0, 0}},      {117, 12, 1, true, {0, 64, 150, 0}},
        {118, 11, 1, false, {0, 64, 0, 0}},     {109, 11, 0, false, {-1, 64, 0, 0}},
        {2, 11, 0, false, {-1, 16, 0, 0}},      {4, 12, 0, false, {-1, 16, 150, 0}},
        {86, 11, 0, true, {-1, 16, 0, 0}},      {90, 12, 0, true, {-1, 16, 150, 0}},
        {29, 12, 1, false, {-1, 16, 150, 0}},   {103, 11, 1, false, {-1, 16, 0, 0}},
        {61, 11, 1, true, {-1, 16, 0, 0}},      {63, 12, 1, true, {-1, 16, 150, 0}},
        {111, 12, 1, false, {-1, 64, 150, 0}},  {114, 12, 1, true, {-1, 64, 150, 0}},
        {10, 62, 0, false, {-1, 32, 105, 0}},   {88, 62, 0, true, {-1, 32, 105, 0}},
        {21, 62, 1, false, {-1, 32, 105, 0}},   {62, 62, 1, true, {-1, 32, 105, 0}},
        {120, 62, 0, true, {-1, 64, 105, 0}},   {123, 62, 1, true, {-1, 64, 105, 0}},
        {39, 70, 0, false, {0, -1, 0, 0}},      {97, 70, 0, true, {0, -1, 0, 0}},
        {11, 243, 1, false, {0, 0, 0, 0}},      {52, 243, 0, false, {0, 0, 0, 0}},
        {51, 244, 1, false, {0, 0, 0, 0}},      {124, 244, 0, false, {0, 0, 0, 0}},
        {19, 242, 0, false, {-1, 8, 128, 0}},
    };
    for (size_t l = 0; l + 14 <= lines.size(); l += 14) {
        const uint8_t* p = &lines[l];
        const int special = p[6] | (p[7] << 8), tag = p[8];
        const HexenForm* form = nullptr;
        for (const HexenForm& f : kForms)
            if (f.doom == special) form = &f;
        put16(hexLines, p);      // start
        put16(hexLines, p + 2);  // end
        const int flags = (p[4] | (p[5] << 8)) | (form ? (form->spac << 10) | (form->repeat ? 0x200 : 0) : 0);
        const uint8_t flagBytes[2] = {uint8_t(flags & 0xFF), uint8_t(flags >> 8)};
        put16(hexLines, flagBytes);
        hexLines.push_back(uint8_t(form ? form->action : 0));
        for (int k = 0; k < 4; ++k) hexLines.push_back(uint8_t(!form ? 0 : form->args[k] < 0 ? tag : form->args[k]));
        hexLines.push_back(0);
        put16(hexLines, p + 10);  // right side
        put16(hexLines, p + 12);  // left side
    }
    TempFolder dir;
    // A marker with data (as Hexen itself has it), and an empty one with BEHAVIOR alone (as
    // today's editors write Hexen-layout levels).
    for (bool markerData : {true, false}) {
        SCOPED_TRACE(markerData ? "marker with data" : "empty marker");
        ASSERT_EQ(writeFixtureFile(dir / "hexen.wad",
                                   makeWad({{"MAP01", markerData ? std::vector<uint8_t>{'h', 'e', 'x', 0}
                                                                 : std::vector<uint8_t>{}},
                                            {"THINGS", hexThings},
                                            {"LINEDEFS", hexLines},
                                            {"SIDEDEFS", level["SIDEDEFS"]},
                                            {"VERTEXES", level["VERTEXES"]},
                                            {"SECTORS", level["SECTORS"]},
                                            {"BEHAVIOR", {0, 0, 0, 0}},
                                            {"PNAMES", definitions["PNAMES"]},
                                            {"TEXTURE1", definitions["TEXTURE1"]},
                                            {"TEXTURE2", definitions["TEXTURE2"]}})),
                  0);
        const ProgramRun doom = runProgram(kBinary, {"-RF", wad, "-L", "map01", "doom.map", "-R"}, dir.path);
        const ProgramRun hexen = runProgram(kBinary, {"-RF", "hexen.wad", "-L", "map01", "hexen.map", "-R"}, dir.path);
        ASSERT_EQ(doom.status, 0) << doom.output;
        ASSERT_EQ(hexen.status, 0) << hexen.output;
        EXPECT_NE(doom.output.find("mapVersion: Doom"), std::string::npos) << doom.output;
        EXPECT_NE(hexen.output.find("mapVersion: Hexen"), std::string::npos) << hexen.output;
        const std::string a = readText(dir / "doom.map"), b = readText(dir / "hexen.map");
        ASSERT_FALSE(a.empty());
        EXPECT_TRUE(a == b) << "the Hexen level's map differs from the Doom level's";
        const MapCheckResult r = checkMapText(b);
        EXPECT_TRUE(r.ok()) << r.report();
        EXPECT_GE(r.entities, 2);
    }
}

namespace {

int16_t i16(const std::vector<uint8_t>& bytes, size_t at) {
    return int16_t(uint16_t(bytes[at] | (bytes[at + 1] << 8)));
}

std::string name8(const std::vector<uint8_t>& bytes, size_t at) {
    std::string out;
    for (size_t k = 0; k < 8 && bytes[at + k] != 0; ++k) out += char(bytes[at + k]);
    return out;
}

// A binary Doom level's lumps decoded here, by the file layout, into the record the UDMF writer
// takes.
DoomLevel decodeDoomLevel(std::map<std::string, std::vector<uint8_t>>& lumps) {
    DoomLevel level;
    const std::vector<uint8_t>& things = lumps["THINGS"];
    for (size_t t = 0; t + 10 <= things.size(); t += 10) {
        DoomThing thing;
        thing.x = i16(things, t), thing.y = i16(things, t + 2);
        thing.angle = i16(things, t + 4), thing.type = i16(things, t + 6);
        thing.flags = uint16_t(i16(things, t + 8));
        level.things.push_back(thing);
    }
    const std::vector<uint8_t>& lines = lumps["LINEDEFS"];
    for (size_t l = 0; l + 14 <= lines.size(); l += 14) {
        DoomLineDef line;
        line.startVertex = uint16_t(i16(lines, l)), line.endVertex = uint16_t(i16(lines, l + 2));
        line.lineFlags = i16(lines, l + 4), line.special = i16(lines, l + 6), line.tag = i16(lines, l + 8);
        line.rightSide = i16(lines, l + 10), line.leftSide = i16(lines, l + 12);
        level.lineDefs.push_back(line);
    }
    const std::vector<uint8_t>& sides = lumps["SIDEDEFS"];
    for (size_t s = 0; s + 30 <= sides.size(); s += 30) {
        DoomSideDef side;
        side.xOffset = i16(sides, s), side.yOffset = i16(sides, s + 2);
        side.upperTexture = name8(sides, s + 4), side.lowerTexture = name8(sides, s + 12);
        side.middleTexture = name8(sides, s + 20), side.sector = i16(sides, s + 28);
        level.sideDefs.push_back(side);
    }
    const std::vector<uint8_t>& vertexes = lumps["VERTEXES"];
    for (size_t v = 0; v + 4 <= vertexes.size(); v += 4)
        level.vertexes.push_back({double(i16(vertexes, v)), double(i16(vertexes, v + 2))});
    const std::vector<uint8_t>& sectors = lumps["SECTORS"];
    for (size_t s = 0; s + 26 <= sectors.size(); s += 26) {
        DoomSector sector;
        sector.floorHeight = i16(sectors, s), sector.ceilingHeight = i16(sectors, s + 2);
        sector.floorFlat = name8(sectors, s + 4), sector.ceilingFlat = name8(sectors, s + 12);
        sector.light = i16(sectors, s + 20), sector.special = i16(sectors, s + 22), sector.tag = i16(sectors, s + 24);
        level.sectors.push_back(sector);
    }
    return level;
}


}  // namespace

// Every level of freedoom2 rewritten as UDMF (doom namespace) by the test's own decoder and
// writer: the program converts each to the brushes of the WAD's own level, within 1/16 unit.
TEST(FreedoomLevels, UdmfRewriteOfEveryLevelGivesTheSameBrushes) {
    const std::string wad = freedoomPath("freedoom2.wad");
    if (!fs::is_regular_file(wad)) GTEST_SKIP() << wad << " is not installed";
    std::vector<WadLump> lumps;
    ASSERT_TRUE(readWadLumps(wad, lumps));
    std::vector<FixtureFile> udmf;
    std::vector<std::string> names;
    for (size_t i = 0; i < lumps.size(); ++i) {
        if (!isLevelMarker(lumps[i].name)) continue;
        std::map<std::string, std::vector<uint8_t>> level;
        for (size_t k = i + 1; k < lumps.size() && k < i + 11; ++k) level[lumps[k].name] = lumpBytes(wad, lumps[k]);
        const std::string text = writeUdmfText(decodeDoomLevel(level), "doom");
        udmf.push_back({lumps[i].name, {}});
        udmf.push_back({"TEXTMAP", std::vector<uint8_t>(text.begin(), text.end())});
        udmf.push_back({"ENDMAP", {}});
        std::string lower = lumps[i].name;
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        names.push_back(lower);
    }
    ASSERT_EQ(names.size(), 32u);
    // The texture definitions go along: the faces are split and placed by their textures' sizes.
    for (const WadLump& lump : lumps)
        if (lump.name == "PNAMES" || lump.name == "TEXTURE1" || lump.name == "TEXTURE2")
            udmf.push_back({lump.name, lumpBytes(wad, lump)});
    TempFolder dir;
    ASSERT_EQ(writeFixtureFile(dir / "udmf.wad", makeWad(udmf, true)), 0);
    ProgramRun runs[2];
    std::thread other([&] {
        runs[0] = runProgram(kBinary, {"-RF", wad, "-L", "map*", "wad", "-R"}, dir.path, "", true, 300);
    });
    runs[1] = runProgram(kBinary, {"-RF", "udmf.wad", "-L", "map*", "udmf", "-R"}, dir.path, "", true, 300);
    other.join();
    ASSERT_EQ(runs[0].status, 0) << runs[0].output.substr(0, 4000);
    ASSERT_EQ(runs[1].status, 0) << runs[1].output.substr(0, 4000);
    EXPECT_NE(runs[1].output.find("mapVersion: UDMF"), std::string::npos);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const MapCheckResult a = checkMapFile(dir / ("wad/" + name + ".map"));
        const MapCheckResult b = checkMapFile(dir / ("udmf/" + name + ".map"));
        EXPECT_TRUE(b.ok()) << b.report().substr(0, 2000);
        EXPECT_GT(b.brushes, 100);
        EXPECT_EQ(mapBrushDifference(a, b, 1.0 / 16.0), "");
        EXPECT_EQ(a.entities, b.entities);
    }
}

namespace {

struct CompileJob {
    std::string level, path;
    bool quake1 = false;
    CompileCheck check;
};

}  // namespace

// Every Freedoom level, written for Quake II and for Quake I, must compile sealed in the real
// compiler (when it is at hand). A compile takes up to a few GB (Quake I's hulls most), so at most
// two of each flavour run at a time: the machine and CI run other suites beside this one.
TEST(FreedoomLevels, RealCompilerSealsTheLevels) {
    if (compilerCheckScript().empty()) GTEST_SKIP() << compileMap("").line;
    for (const char* file : {"freedoom1.wad", "freedoom2.wad"})
        if (!fs::is_regular_file(freedoomPath(file))) GTEST_SKIP() << freedoomPath(file) << " is not installed";
    TempFolder dir;
    struct Run {
        std::string file, pattern, target;
        bool quake1;
        ProgramRun result;
    };
    std::vector<Run> runs = {{"freedoom1.wad", "e*", "q2", false, {}},
                             {"freedoom2.wad", "map*", "q2", false, {}},
                             {"freedoom1.wad", "e*", "q1", true, {}},
                             {"freedoom2.wad", "map*", "q1", true, {}}};
    std::vector<std::thread> workers;
    for (Run& r : runs)
        workers.emplace_back([&dir, &r] {
            std::vector<std::string> args = {"-RF", freedoomPath(r.file), "-L", r.pattern, r.target, "-Replace"};
            if (r.quake1) args.push_back("-Quake1");
            r.result = runProgram(kBinary, args, dir.path, "", true, 300);
        });
    for (std::thread& t : workers) t.join();
    workers.clear();
    for (const Run& r : runs) ASSERT_EQ(r.result.status, 0) << r.result.output.substr(0, 2000);

    std::vector<CompileJob> jobs[2];  // Quake II, Quake I
    for (int q1 = 0; q1 < 2; ++q1) {
        for (const fs::directory_entry& e : fs::directory_iterator(dir / (q1 ? "q1" : "q2")))
            if (e.path().extension() == ".map") jobs[q1].push_back({e.path().stem().string(), e.path().string(), q1 == 1, {}});
        std::sort(jobs[q1].begin(), jobs[q1].end(),
                  [](const CompileJob& a, const CompileJob& b) { return a.level < b.level; });
        ASSERT_EQ(jobs[q1].size(), 68u);
    }
    std::atomic<size_t> next[2] = {0, 0};
    for (int q1 = 0; q1 < 2; ++q1)
        for (int t = 0; t < 2; ++t)
            workers.emplace_back([&jobs, &next, q1] {
                std::vector<CompileJob>& list = jobs[q1];
                for (size_t i = next[q1]++; i < list.size(); i = next[q1]++)
                    list[i].check = compileMap(list[i].path, list[i].quake1);
            });
    for (std::thread& t : workers) t.join();

    int sealed[2] = {0, 0};
    for (int q1 = 0; q1 < 2; ++q1)
        for (const CompileJob& j : jobs[q1]) {
            const bool ok = j.check.result == CompileResult::Ok;
            sealed[q1] += ok;
            EXPECT_TRUE(ok) << (q1 ? "Quake I " : "Quake II ") << j.level << ": " << j.check.line;
        }
    std::printf("%d of 68 Freedoom levels compile sealed for Quake II, %d for Quake I\n", sealed[0], sealed[1]);
    std::fflush(stdout);
}

// Levels with masks, compiled for Quake II by the real compiler (when it is at hand): it prints
// no warning about a brush's contents (a mask's hidden faces must carry its alpha-test flag) nor
// about a texture projection it had to repair (a face all but perpendicular to its texture's
// direction). freedoom2 MAP01 holds 13 masks; freedm MAP04 and freedoom1 E4M9 held such faces.
TEST(FreedoomLevels, RealCompilerPrintsNoContentsOrProjectionWarning) {
    const std::string qbsp = compilerBinary();
    if (qbsp.empty()) GTEST_SKIP() << compileMap("").line;
    // Quake I MAP01: a lower named like the sky (linedef 1029) stands on a brush of its own.
    const struct {
        const char *file, *level;
        bool quake1;
    } levels[] = {{"freedoom2.wad", "map01", false},
                  {"freedm.wad", "map04", false},
                  {"freedoom1.wad", "e4m9", false},
                  {"freedoom2.wad", "map01", true}};
    for (const auto& [file, level, quake1] : levels) {
        SCOPED_TRACE(std::string(file) + " " + level + (quake1 ? " (Quake I)" : ""));
        if (!fs::is_regular_file(freedoomPath(file))) GTEST_SKIP() << freedoomPath(file) << " is not installed";
        TempFolder dir;
        std::vector<std::string> args = {"-RF", freedoomPath(file), "-L", level, "out.map", "-R"};
        if (quake1) args.push_back("-Quake1");
        const ProgramRun convert = runProgram(kBinary, args, dir.path);
        ASSERT_EQ(convert.status, 0) << convert.output.substr(0, 2000);
        std::vector<std::string> compile = {"-q2bsp", "-nodefaultpaths", "out.map"};
        if (quake1) compile = {"out.map"};
        const ProgramRun run = runProgram(qbsp, compile, dir.path, "", true, 300);
        ASSERT_EQ(run.status, 0) << run.output.substr(0, 2000);
        int masks = 0;
        for (const MapCheckEntity& e : checkMapFile(dir / "out.map").entityList) {
            const std::string* cls = mapEntityValue(e, "classname");
            masks += cls && (*cls == "func_wall" || *cls == "func_illusionary");
        }
        if (std::string(level) == "map01" && !quake1) {
            EXPECT_GE(masks, 13);
        }
        std::istringstream lines(run.output);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_EQ(line.find("multiple face contents"), std::string::npos) << line;
            EXPECT_EQ(line.find("invalid texture projection"), std::string::npos) << line;
        }
    }
}

namespace {

struct OpenRow {
    std::string wad, level;
    OpenCheckResult result;
    bool read = false;
};

}  // namespace

// Every sector of every Freedoom level, sampled from the WAD's own lumps: no point of its open
// space lies inside a brush (mask brushes aside, within their thickness), and the floor and
// ceiling are solid just below and above it.
TEST(FreedoomLevels, OpenSpaceOfEverySectorStaysOpenAndClosedBelowAndAbove) {
    for (const char* file : {"freedoom1.wad", "freedoom2.wad"})
        if (!fs::is_regular_file(freedoomPath(file))) GTEST_SKIP() << freedoomPath(file) << " is not installed";
    TempFolder dir;
    std::vector<WadRun> runs(2);
    runs[0].file = "freedoom1.wad", runs[0].pattern = "e*", runs[0].levels = 36;
    runs[1].file = "freedoom2.wad", runs[1].pattern = "map*", runs[1].levels = 32;
    std::vector<std::thread> workers;
    for (size_t i = 0; i < runs.size(); ++i) {
        runs[i].folder = dir / ("run" + std::to_string(i));
        fs::create_directories(runs[i].folder);
        workers.emplace_back([&, i] { convertAll(runs[i]); });
    }
    for (std::thread& t : workers) t.join();
    workers.clear();
    std::vector<OpenRow> rows;
    for (const WadRun& w : runs) {
        ASSERT_EQ(w.run.status, 0) << w.run.output.substr(0, 2000);
        ASSERT_EQ(w.rows.size(), w.levels);
        for (const LevelRow& r : w.rows) rows.push_back({w.file, r.name, {}, false});
    }
    const size_t threads = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
    for (size_t t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (size_t i = t; i < rows.size(); i += threads) {
                OpenRow& row = rows[i];
                std::vector<OpenSector> sectors;
                std::vector<OpenMask> masks;
                std::string upper = row.level;
                for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
                row.read = doomOpenSectors(freedoomPath(row.wad), upper, sectors, masks);
                const std::string folder = runs[row.wad == "freedoom1.wad" ? 0 : 1].folder;
                row.result = checkOpenSpace(readText(folder + "/out/" + row.level + ".map"), sectors, masks);
            }
        });
    for (std::thread& t : workers) t.join();

    long open = 0, intruding = 0, solid = 0, holes = 0;
    std::printf("%-6s %9s %9s %9s %9s\n", "level", "open", "intruding", "solid", "holes");
    for (const OpenRow& row : rows) {
        SCOPED_TRACE(row.wad + " " + row.level);
        EXPECT_TRUE(row.read);
        const OpenCheckResult& r = row.result;
        std::printf("%-6s %9ld %9ld %9ld %9ld\n", row.level.c_str(), r.openPoints, r.intruding, r.solidPoints,
                    r.holes);
        open += r.openPoints, intruding += r.intruding, solid += r.solidPoints, holes += r.holes;
        EXPECT_GT(r.openPoints, 1000);
        EXPECT_EQ(r.intruding, 0) << r.report();
        EXPECT_EQ(r.holes, 0) << r.report();
    }
    std::printf("all    %9ld %9ld %9ld %9ld\n", open, intruding, solid, holes);
    std::fflush(stdout);
}
