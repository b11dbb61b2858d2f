// The program end to end: a GRP holding a Build map, two tile files and palette.dat, converted
// with each texture option; every tile the map uses lands, decoded as the tile files hold it;
// and a Jedi level in a GOB with its palette and two BMs.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../../tools/samplemap.h"
#include "fixtures/archives.h"
#include "fixtures/artwriter.h"
#include "fixtures/levwriter.h"
#include "fixtures/picwriter.h"
#include "fixtures/runprogram.h"
#include "fixtures/tempfolder.h"
#include "fixtures/texreaders.h"
#include "fixtures/textfile.h"
#include "platform/files.h"

namespace {

const std::string kBinary = TESS_BINARY;

// The sample level with its floor in room A on tile 0 and room B's ceiling on tile 300, which
// TILES001.ART holds.
BuildMap texturedMap() {
    BuildMap map = sampleBuildMap();
    map.sectors[0].floorPicnum = 0;
    map.sectors[2].ceilingPicnum = 300;
    return map;
}

// Tiles 0..255 in TILES000.ART and 256..511 in TILES001.ART; the tiles the map names are
// pictures (tile 2 of 20 × 40, so its mips need a larger canvas), the rest have size 0.
std::map<int, ArtTile> mapTiles() {
    std::map<int, ArtTile> tiles;
    for (int t : {0, 1, 3, 4, 5, 10, 11, 12, 13, 14, 15, 300})
        tiles[t] = artTile(32, 16, static_cast<uint8_t>(t));
    tiles[2] = artTile(20, 40, 2);
    // Tile 5 is the sample's masked wall: every third pixel is Build's transparent index 255.
    for (size_t i = 0; i < tiles[5].pixels.size(); i += 3) tiles[5].pixels[i] = 255;
    return tiles;
}

std::vector<uint8_t> tileFile(int first, const std::map<int, ArtTile>& tiles) {
    std::vector<ArtTile> range(256);
    for (const auto& [number, tile] : tiles)
        if (number >= first && number < first + 256) range[static_cast<size_t>(number - first)] = tile;
    return makeArt(first, range);
}

// The tile names the written map refers to: on each face line, the texture token after the
// third point's closing parenthesis.
std::set<std::string> mapTextureNames(const std::string& mapText) {
    std::set<std::string> names;
    std::istringstream in(mapText);
    for (std::string line; std::getline(in, line);) {
        const size_t close = line.rfind(')');
        if (line.empty() || line[0] != '(' || close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        std::string name;
        if (!(rest >> name)) continue;
        name = name.substr(name.find_last_of('/') + 1);
        if (name != "caulk") names.insert(name);
    }
    return names;
}

struct ProgramCase {
    TempFolder dir;
    ProgramRun program;
    std::set<std::string> used;

    // `folder`: a folder made before the run.
    // `folder`: a folder made before the run; `monolith`: the level as a Monolith 7.00 map, whose
    // palette is blood.pal.
    explicit ProgramCase(const std::vector<std::string>& textureOption, const std::string& folder = "",
                         bool monolith = false) {
        if (!folder.empty()) std::filesystem::create_directory(dir / folder);
        std::vector<uint8_t> palette = makeStepPalette();
        palette.resize(768 + 32 * 256, 0);  // Build's shade tables follow the colours
        const std::map<int, ArtTile> tiles = mapTiles();
        EXPECT_EQ(writeFixtureFile(dir / "game.grp",
                                   makeGrp({{"LEVEL.MAP", monolith
                                                              ? writeMonolithMap(texturedMap(), 0x0700)
                                                              : writeBuildMap(texturedMap(), 7)},
                                            {"TILES000.ART", tileFile(0, tiles)},
                                            {"TILES001.ART", tileFile(256, tiles)},
                                            {monolith ? "BLOOD.PAL" : "PALETTE.DAT", palette}})),
                  0);
        EXPECT_EQ(writeFixtureFile(dir / "quake.pal", makeStepPalette()), 0);
        std::vector<std::string> args = {"-ResFile", "game.grp", "-Level", "level.map", "level"};
        args.insert(args.end(), textureOption.begin(), textureOption.end());
        program = runProgram(kBinary, args, dir.path);
        EXPECT_EQ(program.status, 0) << program.output;
        used = mapTextureNames(readText(dir / "level.map"));
    }
};

// The nearest of the step palette's first `entries` colours to its colour `index`: the index
// itself when it is among them.
uint8_t nearestStep(uint8_t index, uint32_t entries) {
    const std::vector<uint8_t> palette = makeStepPalette();
    int best = -1, bestIndex = 0;
    for (uint32_t j = 0; j < entries; ++j) {
        int d = 0;
        for (int k = 0; k < 3; ++k) {
            const int delta = palette[index * 3u + k] - palette[j * 3 + k];
            d += delta * delta;
        }
        if (best < 0 || d < best) best = d, bestIndex = int(j);
    }
    return static_cast<uint8_t>(bestIndex);
}

// Level 0 of a tile's mips: the tile at the top left of a canvas of multiples of 16, index 0
// (black in the step palette) in the added texels. The tiles are drawn in the step palette, as
// is the destination, so each texel keeps its index, unless the format leaves out the entries
// from `entries` on (the Quake I fullbrights): those texels take the nearest entry below.
// A cut-out ("{" name) keeps index 255, Build's transparent colour, for its transparent texels
// and the added ones, and no other texel takes it.
std::vector<uint8_t> expectedLevel0(const ArtTile& tile, uint32_t entries = 256, bool cutOut = false) {
    const uint32_t w = (tile.width + 15) / 16 * 16, h = (tile.height + 15) / 16 * 16;
    std::vector<uint8_t> level(static_cast<size_t>(w) * h, cutOut ? 255 : 0);
    for (uint32_t y = 0; y < tile.height; ++y)
        for (uint32_t x = 0; x < tile.width; ++x) {
            const uint8_t pixel = tile.pixels[y * tile.width + x];
            level[y * w + x] = cutOut && pixel == 255 ? 255 : nearestStep(pixel, cutOut ? std::min(entries, 255u) : entries);
        }
    return level;
}

// The tile a written name stands for: its number, behind the cut-out mark "{" of a mask.
int tileOfName(const std::string& name) { return std::stoi(name[0] == '{' ? name.substr(1) : name); }

TEST(TexturesProgram, EveryUsedTileLandsWithEachOption) {
    const std::map<int, ArtTile> tiles = mapTiles();
    const std::set<std::string> expected = {"0", "1", "2", "3", "4", "5", "{5", "11", "12", "13", "14", "300"};
    for (const char* ext : {"wal", "mip", "tga"}) {
        SCOPED_TRACE(ext);
        const std::string option = ext == std::string("wal") ? "-textureWAL"
                                   : ext == std::string("mip") ? "-textureMIP" : "-textureTGA";
        std::vector<std::string> args = {option, "textures"};
        if (option != "-textureTGA") args.push_back("quake.pal");
        ProgramCase run(args);
        EXPECT_NE(run.program.output.find("loadArt"), std::string::npos) << run.program.output;
        ASSERT_FALSE(run.used.empty()) << run.program.output;
        // Room A's floor is tile 0: it lands together with the rest (the entity name is no tile).
        EXPECT_TRUE(run.used.count("0"));
        EXPECT_TRUE(run.used.count("300"));
        std::set<std::string> written;
        for (const auto& e : std::filesystem::directory_iterator(run.dir / "textures"))
            written.insert(e.path().filename().string());
        std::set<std::string> want;
        for (const std::string& name : run.used) want.insert(name + "." + ext);
        EXPECT_EQ(written, want) << run.program.output;
        for (const std::string& name : run.used) {
            std::vector<uint8_t> bytes;
            ASSERT_EQ(fileReadAll(run.dir / ("textures/" + name + "." + ext), bytes), 0);
            const ArtTile& tile = tiles.at(tileOfName(name));
            if (ext == std::string("tga")) {
                ASSERT_EQ(bytes.size(), 18u + 4u * tile.width * tile.height) << name;
                // Rows from the bottom up; alpha 0 exactly on a cut-out's transparent pixels.
                for (uint32_t y = 0; y < tile.height; ++y)
                    for (uint32_t x = 0; x < tile.width; ++x) {
                        const bool clear = name[0] == '{' && tile.pixels[y * tile.width + x] == 255;
                        ASSERT_EQ(bytes[18 + 4 * ((tile.height - 1 - y) * tile.width + x) + 3], clear ? 0 : 255)
                            << name << " " << x << "," << y;
                    }
                continue;
            }
            ReadMipTexture texture;
            if (ext == std::string("wal")) {
                ReadWal wal;
                ASSERT_EQ(readWalFile(bytes, wal), 0) << name;
                texture = wal.texture;
            } else {
                ASSERT_EQ(readMipTexture(bytes.data(), bytes.size(), false, texture), 0) << name;
            }
            EXPECT_EQ(texture.name, name);
            EXPECT_EQ(texture.levels[0],
                      expectedLevel0(tile, ext == std::string("mip") ? 224 : 256, name[0] == '{'))
                << name;
        }
    }
}

TEST(TexturesProgram, WadOptionsWriteOneEntryPerUsedTile) {
    const std::map<int, ArtTile> tiles = mapTiles();
    for (const char* kind : {"WAD2", "WAD3"}) {
        SCOPED_TRACE(kind);
        std::vector<std::string> args = {std::string("-texture") + kind, "gfx/textures"};
        if (kind == std::string("WAD2")) args.push_back("quake.pal");
        // The archive's folder must exist: the WAD writer creates none.
        ProgramCase run(args, "gfx");
        const ProgramRun& program = run.program;
        std::vector<uint8_t> bytes;
        ASSERT_EQ(fileReadAll(run.dir / "gfx/textures.wad", bytes), 0) << program.output;
        ReadWad wad;
        ASSERT_EQ(readWadFile(bytes, wad), 0);
        EXPECT_EQ(wad.magic, kind);
        std::set<std::string> names;
        for (const ReadWadEntry& e : wad.entries) {
            names.insert(e.name);
            EXPECT_EQ(e.texture.levels[0], expectedLevel0(tiles.at(tileOfName(e.name)),
                                                          kind == std::string("WAD2") ? 224 : 256,
                                                          e.name[0] == '{'))
                << e.name;
            if (kind == std::string("WAD3")) {
                EXPECT_EQ(e.texture.palette, makeStepPalette());
            }
        }
        EXPECT_EQ(names, run.used);
        EXPECT_EQ(wad.count, run.used.size());
    }
}

TEST(TexturesProgram, MonolithMapTakesBloodPal) {
    ProgramCase run({"-textureTGA", "tga"}, "", true);
    EXPECT_NE(run.program.output.find("mapVersion: Build v7.00"), std::string::npos) << run.program.output;
    EXPECT_NE(run.program.output.find("numPal: 1"), std::string::npos) << run.program.output;
    ASSERT_TRUE(run.used.count("300"));
    for (const std::string& name : run.used)
        EXPECT_TRUE(fileExists(run.dir / ("tga/" + name + ".tga"))) << name << run.program.output;
}

TEST(TexturesProgram, DummyOptionExtractsNothing) {
    ProgramCase run({"-TextureDummy", "textures"});
    EXPECT_EQ(run.program.output.find("loadArt"), std::string::npos) << run.program.output;
    EXPECT_FALSE(std::filesystem::exists(run.dir / "textures"));
    EXPECT_FALSE(run.used.empty());
}

} // namespace

// A Jedi level end to end: a GOB holding the LEV, its PAL (6-bit) and two BMs, one compressed
// (RLE 1) and one multiple; both textures are written, each in the palette's colours.
TEST(TexturesProgram, JediLevelExtractsCompressedAndMultipleBms) {
    JediLevel level;
    level.version = "2.1";
    level.palette = "ROOMS.PAL";
    const int wall = addJediTexture(level, "wall01");
    const int door = addJediTexture(level, "door01");
    addJediSector(level, {{0, 0}, {0, 32}, {32, 32}, {32, 0}}, 0.0f, -16.0f, wall);
    addJediSector(level, {{64, 0}, {64, 32}, {96, 32}, {96, 0}}, 0.0f, -16.0f, door);
    std::vector<uint8_t> pal(768);
    for (size_t i = 0; i < pal.size(); ++i) pal[i] = static_cast<uint8_t>((i * 7) % 64);
    // Runs of equal values, so that the compression has repeats to encode.
    std::vector<uint8_t> wallPixels(32 * 16);
    for (size_t i = 0; i < wallPixels.size(); ++i) wallPixels[i] = static_cast<uint8_t>(i / 5 % 200);
    const std::vector<uint8_t> first = fixturePicture(16, 8, 3), second = fixturePicture(16, 8, 9);
    const std::string text = writeLev(level);
    TempFolder dir;
    ASSERT_EQ(writeFixtureFile(dir / "rooms.gob",
                               makeGob({{"ROOMS.LEV", std::vector<uint8_t>(text.begin(), text.end())},
                                        {"ROOMS.PAL", pal},
                                        {"WALL01.BM", makeBmEncoded(32, 16, 1, wallPixels)},
                                        {"DOOR01.BM", makeMultipleBm(16, 8, {first, second})}})),
              0);
    const ProgramRun run = runProgram(
        kBinary, {"-ResFile", "rooms.gob", "-Level", "rooms.lev", "rooms", "-textureTGA", "tga"},
        dir.path);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::set<std::string> used = mapTextureNames(readText(dir / "rooms.map"));
    EXPECT_EQ(used, (std::set<std::string>{"door01", "wall01"})) << run.output;
    std::set<std::string> written;
    for (const auto& e : std::filesystem::directory_iterator(dir / "tga"))
        written.insert(e.path().filename().string());
    EXPECT_EQ(written, (std::set<std::string>{"door01.tga", "wall01.tga"})) << run.output;
    // The TGA holds 32-bit pixels, blue first, bottom row first; the 6-bit palette is scaled by 4.
    const auto check = [&](const std::string& file, int width, int height,
                           const std::vector<uint8_t>& pixels) {
        SCOPED_TRACE(file);
        std::vector<uint8_t> tga;
        ASSERT_EQ(fileReadAll(dir / ("tga/" + file), tga), 0);
        ASSERT_EQ(tga.size(), 18u + 4u * static_cast<size_t>(width * height));
        EXPECT_EQ(tga[12] | tga[13] << 8, width);
        EXPECT_EQ(tga[14] | tga[15] << 8, height);
        int differ = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const size_t at = 18 + 4 * static_cast<size_t>((height - 1 - y) * width + x);
                const size_t p = 3 * static_cast<size_t>(pixels[static_cast<size_t>(y * width + x)]);
                differ += tga[at + 2] != pal[p] * 4 || tga[at + 1] != pal[p + 1] * 4 ||
                          tga[at] != pal[p + 2] * 4;
            }
        EXPECT_EQ(differ, 0);
    };
    check("wall01.tga", 32, 16, wallPixels);
    check("door01.tga", 16, 8, first);  // a multiple BM gives its first picture
}
