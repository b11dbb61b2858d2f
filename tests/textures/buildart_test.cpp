// Build tiles: the column order of the tile files, the one forward pass over several files, the
// choice of targets (tile numbers only), and broken tile files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/artwriter.h"
#include "fixtures/logcapture.h"
#include "textures/buildart.h"
#include "textest.h"

namespace {

// `count` empty tiles (no pixel bytes) with the given tiles put at their places.
std::vector<ArtTile> tiles(size_t count, const std::vector<std::pair<size_t, ArtTile>>& filled) {
    std::vector<ArtTile> out(count);
    for (const auto& [at, tile] : filled) out[at] = tile;
    return out;
}

// A set of the names, all with palette.dat.
TextureSet setOf(const std::vector<std::string>& names) {
    TextureSet set;
    for (const std::string& n : names) textureSetAdd(set, n, "palette.dat");
    return set;
}

void expectTile(const TextureSet& set, const std::string& name, const ArtTile& tile,
                const std::string& palette = "palette.dat") {
    const int i = findTexture(set, name, palette);
    ASSERT_GE(i, 0) << name;
    const Texture& t = set.textures[static_cast<size_t>(i)];
    EXPECT_EQ(t.width, tile.width) << name;
    EXPECT_EQ(t.height, tile.height) << name;
    EXPECT_EQ(t.pixels, tile.pixels) << name;
}

void expectEmpty(const TextureSet& set, const std::string& name) {
    const int i = findTexture(set, name);
    ASSERT_GE(i, 0) << name;
    EXPECT_EQ(set.textures[static_cast<size_t>(i)].width, 0u) << name;
    EXPECT_TRUE(set.textures[static_cast<size_t>(i)].pixels.empty()) << name;
}

TEST(BuildArt, TileFileNames) {
    EXPECT_EQ(buildArtFileName(0), "TILES000.ART");
    EXPECT_EQ(buildArtFileName(7), "TILES007.ART");
    EXPECT_EQ(buildArtFileName(42), "TILES042.ART");
    EXPECT_EQ(buildArtFileName(1000), "TILES1000.ART");
}

TEST(BuildArt, ColumnsAreStoredOneAfterTheOther) {
    LogCapture log;
    TexFolder dir;
    // Tile 0, 2 columns × 3 rows, bytes a b c d e f as the file stores them, written by hand.
    std::vector<uint8_t> art = {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                2, 0, 3, 0, 0, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f'};
    dir.write("TILES000.ART", art);
    dir.scan();
    TextureSet set = setOf({"0"});
    EXPECT_EQ(loadBuildArt(dir.list, set), 0);
    const Texture& t = set.textures[0];
    ASSERT_EQ(t.width, 2u);
    ASSERT_EQ(t.height, 3u);
    EXPECT_EQ(std::string(t.pixels.begin(), t.pixels.end()), "adbecf");
}

TEST(BuildArt, OnePassOverTwoFilesStopsWhenTheLastTargetIsFilled) {
    LogCapture log(3);
    TexFolder dir;
    const ArtTile five = artTile(4, 3, 10), three00 = artTile(5, 2, 99);
    dir.write("TILES000.ART", makeArt(0, tiles(256, {{5, five}, {6, artTile(3, 3)}})));
    dir.write("TILES001.ART", makeArt(256, tiles(256, {{44, three00}, {45, artTile(2, 2)}})));
    dir.write("TILES002.ART", makeArt(512, tiles(4, {})));
    dir.scan();
    TextureSet set = setOf({"300", "5"});
    EXPECT_EQ(loadBuildArt(dir.list, set), 0);
    expectTile(set, "5", five);
    expectTile(set, "300", three00);
    EXPECT_TRUE(log.has("Loading TILES001.ART"));
    EXPECT_FALSE(log.has("TILES002.ART"));
}

// Which tiles are filled for a set of names; TILES000.ART holds tiles 0..19 (tile 3 of width 0),
// TILES001.ART tiles 20..39.
struct TargetCase {
    const char* what;
    std::vector<std::string> names;
    std::vector<std::string> filled;
    std::vector<std::string> empty;
};

TEST(BuildArt, TileNumbersAreTheTargets) {
    const TargetCase cases[] = {
        {"entity name, tile 0 not wanted", {"5", "12", "info_player_start"}, {"5", "12"},
         {"info_player_start"}},
        {"entity name and tile 0 wanted", {"0", "12", "info_player_start"}, {"0", "12"}, {}},
        {"numbers no file holds are skipped", {"-3", "7", "9000", "25"}, {"7", "25"},
         {"-3", "9000"}},
        {"a tile of width 0 stays empty", {"3", "4"}, {"4"}, {"3"}},
        {"only plain decimal names", {"007", "12abc", "+8", "9"}, {"9"}, {"007", "12abc", "+8"}},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        TexFolder dir;
        std::vector<ArtTile> first, second;
        for (int i = 0; i < 20; ++i) first.push_back(artTile(2, 2, static_cast<uint8_t>(i)));
        first[3] = artTile(0, 8);
        for (int i = 20; i < 40; ++i) second.push_back(artTile(3, 1, static_cast<uint8_t>(i)));
        dir.write("TILES000.ART", makeArt(0, first));
        dir.write("TILES001.ART", makeArt(20, second));
        dir.scan();
        TextureSet set = setOf(c.names);
        EXPECT_EQ(loadBuildArt(dir.list, set), 0);
        for (const std::string& n : c.filled) {
            const int tile = std::stoi(n);
            expectTile(set, n, tile < 20 ? first[static_cast<size_t>(tile)]
                                         : second[static_cast<size_t>(tile - 20)]);
        }
        for (const std::string& n : c.empty) expectEmpty(set, n);
    }
}

TEST(BuildArt, OneTileUnderTwoPalettesFillsBoth) {
    LogCapture log;
    TexFolder dir;
    const ArtTile twelve = artTile(3, 4, 12);
    dir.write("TILES000.ART", makeArt(10, tiles(5, {{2, twelve}})));
    dir.scan();
    TextureSet set;
    textureSetAdd(set, "12", "palette.dat");
    textureSetAdd(set, "12", "blood.pal");
    ASSERT_EQ(set.numTex, 2u);
    EXPECT_EQ(loadBuildArt(dir.list, set), 0);
    expectTile(set, "12", twelve, "palette.dat");
    expectTile(set, "12", twelve, "blood.pal");
}

TEST(BuildArt, TargetsBelowTheFirstFileAndBeyondTheLastAreSkipped) {
    LogCapture log(3);
    TexFolder dir;
    const ArtTile one50 = artTile(2, 5, 7);
    dir.write("TILES000.ART", makeArt(100, tiles(100, {{50, one50}})));
    dir.scan();
    TextureSet set = setOf({"50", "150", "6000"});
    EXPECT_EQ(loadBuildArt(dir.list, set), 0);
    expectEmpty(set, "50");
    expectTile(set, "150", one50);
    expectEmpty(set, "6000");
    EXPECT_TRUE(log.has("tiles001.art not found"));
}

TEST(BuildArt, BrokenFilesEndThePass) {
    struct Case {
        const char* what;
        std::vector<uint8_t> second;  // TILES001.ART
        const char* message;
    };
    std::vector<uint8_t> shortTile = makeArt(20, {artTile(4, 4), artTile(8, 8)});
    shortTile.resize(shortTile.size() - 1);
    std::vector<uint8_t> hugeRange = makeArt(20, {artTile(2, 2)});
    fixturePutU32(hugeRange, 12, 0x7FFFFFFF);
    std::vector<uint8_t> reversed = makeArt(20, {artTile(2, 2)});
    fixturePutU32(reversed, 12, 19);
    const Case cases[] = {
        {"version 2", makeArt(20, {artTile(2, 2)}, 2), "TILES001.ART is not version 1"},
        {"last tile before the first", reversed, "TILES001.ART is not a valid ART file"},
        {"range beyond the file", hugeRange, "TILES001.ART is not a valid ART file"},
        {"pixels cut short", shortTile, "TILES001.ART is not a valid ART file"},
        {"header only", std::vector<uint8_t>(hugeRange.begin(), hugeRange.begin() + 8),
         "TILES001.ART is not a valid ART file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        TexFolder dir;
        const ArtTile five = artTile(2, 3, 5);
        dir.write("TILES000.ART", makeArt(0, tiles(20, {{5, five}})));
        dir.write("TILES001.ART", c.second);
        dir.scan();
        TextureSet set = setOf({"5", "21"});
        EXPECT_EQ(loadBuildArt(dir.list, set), -1);
        EXPECT_TRUE(log.has(c.message)) << log.text;
        EXPECT_EQ(log.errors(), 1);
        expectTile(set, "5", five);  // filled before the broken file stays filled
        expectEmpty(set, "21");
    }
}

TEST(BuildArt, EmptySetAndMissingFirstFile) {
    LogCapture log;
    TexFolder dir;
    dir.write("other.txt", {1});
    dir.scan();
    TextureSet empty;
    EXPECT_EQ(loadBuildArt(dir.list, empty), -1);
    TextureSet set = setOf({"5", "info_player_start"});
    EXPECT_EQ(loadBuildArt(dir.list, set), 0);
    expectEmpty(set, "5");
    // Only entity names: nothing to look for, no file read.
    LogCapture quiet(3);
    TextureSet entities = setOf({"info_player_start"});
    EXPECT_EQ(loadBuildArt(dir.list, entities), 0);
    EXPECT_FALSE(quiet.has("Loading"));
}

} // namespace
