// The Doom picture readers: PNAMES and TEXTUREn definitions, flat and patch lumps, pasting patches
// onto a canvas and composing the textures of a set, on WADs written by the fixture writers and
// on Debian's freedoom2.wad.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/archives.h"
#include "fixtures/logcapture.h"
#include "fixtures/picwriter.h"
#include "fixtures/tempfolder.h"
#include "fixtures/waddir.h"
#include "platform/files.h"
#include "resources/reslist.h"
#include "support/memreader.h"
#include "textures/doomtex.h"

namespace {

// A WAD of loose lumps (PNAMES, TEXTUREn…), patches between P_START and P_END and flats between
// F_START and F_END, written to a fresh folder and opened as the resource directory.
struct DoomWad {
    std::vector<FixtureFile> lumps, patches, flats;
    TempFolder folder;
    ResList directory;

    void open() {
        std::vector<FixtureFile> all = lumps;
        all.push_back({"P_START", {}});
        all.insert(all.end(), patches.begin(), patches.end());
        all.push_back({"P_END", {}});
        all.push_back({"F_START", {}});
        all.insert(all.end(), flats.begin(), flats.end());
        all.push_back({"F_END", {}});
        const std::string path = folder / "doom.wad";
        ASSERT_EQ(writeFixtureFile(path, makeWad(all)), 0);
        ASSERT_EQ(resAddArchive(directory, path), 0);
    }
};

Texture picture(int width, int height, const std::vector<uint8_t>& pixels) {
    Texture t;
    t.width = static_cast<uint32_t>(width);
    t.height = static_cast<uint32_t>(height);
    t.pixels = pixels;
    return t;
}

uint8_t at(const Texture& t, uint32_t x, uint32_t y) { return t.pixels[size_t(y) * t.width + x]; }

// The set's texture of that name.
const Texture& textureNamed(const TextureSet& set, const std::string& name) {
    for (uint32_t i = 0; i < set.numTex; ++i)
        if (textureName(set, i) == name) return set.textures[i];
    static const Texture none;
    ADD_FAILURE() << name << " is not in the set";
    return none;
}

TEST(DoomTexName, PnamesWhoseSizeDisagreesWithItsCountIsCorrupted) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> ninetyNine = makePnames(std::vector<std::string>(100, "wall"));
    fixturePutU32(ninetyNine, 0, 99);  // 4 + 8 * 100 bytes announcing 99 names
    std::vector<uint8_t> negative = makePnames({"a", "b"});
    fixturePutU32(negative, 0, 0xFFFFFFFF);
    std::vector<uint8_t> huge = makePnames({"a"});
    fixturePutU32(huge, 0, 0x7FFFFFFF);
    const Case cases[] = {{"99 of 100", ninetyNine},
                          {"negative count", negative},
                          {"huge count", huge},
                          {"shorter than its count", {1, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DoomWad wad;
        wad.lumps = {{"PNAMES", c.bytes}, {"TEXTURE1", makeTextureLump({{"w", 8, 8, {}}})}};
        wad.open();
        LogCapture log;
        DoomTexDefs defs;
        EXPECT_EQ(doomLoadTexName(wad.directory, defs), -1);
        EXPECT_TRUE(log.has("PNAMES is corrupted")) << log.text;
        EXPECT_EQ(defs.count, 0);
        EXPECT_EQ(log.errors(), 1);
    }
}

TEST(DoomTexName, ReadsTexture1And2AndStopsAtTheFirstMissingLump) {
    DoomWad wad;
    wad.lumps = {{"PNAMES", makePnames({"P_ONE", "p_two", "p_one", "p_three"})},
                 {"TEXTURE1", makeTextureLump({{"WALL1", 64, 128, {{0, 0, 0}}},
                                               {"Wall2", 32, 32, {{0, 0, 1}, {5, -3, 3}}}})},
                 {"TEXTURE2", makeTextureLump({{"wall3", 16, 16, {{1, 2, 2}}}})},
                 {"TEXTURE4", makeTextureLump({{"never", 8, 8, {}}})}};
    wad.open();
    LogCapture log(3);
    DoomTexDefs defs;
    ASSERT_EQ(doomLoadTexName(wad.directory, defs), 0);
    EXPECT_EQ(defs.numPNames, 4);
    EXPECT_EQ(defs.count, 3);
    ASSERT_EQ(defs.defs.size(), 3u);
    EXPECT_TRUE(log.has("Found 4 references in PNAMES"));
    EXPECT_TRUE(log.has("Loading TEXTURE3"));
    EXPECT_FALSE(log.has("Loading TEXTURE4"));
    EXPECT_TRUE(log.has("texture[1] - wall2 is 32x32, made of 2 patches"));
    EXPECT_TRUE(log.has("patch[1] - p_three, at 5, -3")) << log.text;
    EXPECT_EQ(listAtOffset(defs.names, int(defs.defs[1].nameRef)), std::string("wall2"));
    EXPECT_EQ(listAtOffset(defs.names, int(defs.defs[2].nameRef)), std::string("wall3"));
    // A repeated PNAMES name keeps its place: patch number 3 is still the fourth name.
    EXPECT_EQ(listGet(defs.names, 3), std::string("p_three"));
    EXPECT_EQ(listGet(defs.names, 0), std::string("p_one"));
    EXPECT_EQ(defs.defs[1].patches[1].patch, 3);
    EXPECT_EQ(defs.defs[1].patches[1].originY, -3);
    freeDoomTexDefs(defs);
    EXPECT_EQ(defs.count, 0);
    EXPECT_TRUE(defs.defs.empty());
    EXPECT_EQ(defs.names.count, 0u);
}

TEST(DoomTexName, FailsWithoutPnamesOrWithoutDefinitions) {
    {
        DoomWad wad;
        wad.lumps = {{"TEXTURE1", makeTextureLump({{"w", 8, 8, {}}})}};
        wad.open();
        LogCapture log;
        DoomTexDefs defs;
        EXPECT_EQ(doomLoadTexName(wad.directory, defs), -1);
        EXPECT_TRUE(log.has("pnames not found")) << log.text;
    }
    {
        DoomWad wad;
        wad.lumps = {{"PNAMES", makePnames({"p"})}};
        wad.open();
        LogCapture log;
        DoomTexDefs defs;
        EXPECT_EQ(doomLoadTexName(wad.directory, defs), -1);
        EXPECT_TRUE(log.has("No Doom wall patch")) << log.text;
        EXPECT_EQ(defs.names.count, 0u);
    }
}

TEST(DoomTexName, BrokenDefinitionsAreLeftOutWithAMessageAndTheRestRead) {
    const std::vector<uint8_t> good = makeTextureLump({{"good", 8, 8, {{0, 0, 0}}}});
    struct Case {
        const char* what;
        std::vector<uint8_t> texture1;
        const char* message;
        size_t defsLeft;  // definitions of TEXTURE1 still read
    };
    std::vector<uint8_t> countPastEnd = good;
    fixturePutU32(countPastEnd, 0, 1000);
    std::vector<uint8_t> negativeCount = good;
    fixturePutU32(negativeCount, 0, 0x80000000);
    std::vector<uint8_t> offsetPastEnd = makeTextureLump({{"a", 8, 8, {}}, {"good", 8, 8, {}}});
    fixturePutU32(offsetPastEnd, 4, 0xFFFFFFF0);
    std::vector<uint8_t> patchesPastEnd = makeTextureLump({{"a", 8, 8, {{0, 0, 0}}}, {"good", 8, 8, {}}});
    fixturePutU16(patchesPastEnd, 12 + 20, 3000);  // the first definition's patch count
    std::vector<uint8_t> negativePatches = patchesPastEnd;
    fixturePutU16(negativePatches, 12 + 20, 0xFFFF);
    const Case cases[] = {
        {"count past the lump", countPastEnd, "TEXTURE1 is corrupted", 0},
        {"negative count", negativeCount, "TEXTURE1 is corrupted", 0},
        {"offset past the lump", offsetPastEnd, "TEXTURE1: texture 0 starts past the end", 1},
        {"patches past the lump", patchesPastEnd, "TEXTURE1: the patches of texture 0 (a)", 1},
        {"negative patch count", negativePatches, "TEXTURE1: the patches of texture 0 (a)", 1},
        {"a cut definition", std::vector<uint8_t>(good.begin(), good.end() - 8),
         "TEXTURE1: the patches of texture 0 (good)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DoomWad wad;
        wad.lumps = {{"PNAMES", makePnames({"p"})},
                     {"TEXTURE1", c.texture1},
                     {"TEXTURE2", makeTextureLump({{"other", 4, 4, {}}})}};
        wad.open();
        LogCapture log;
        DoomTexDefs defs;
        ASSERT_EQ(doomLoadTexName(wad.directory, defs), 0);
        EXPECT_TRUE(log.has(c.message)) << log.text;
        EXPECT_EQ(log.errors(), 1);
        EXPECT_EQ(defs.defs.size(), c.defsLeft + 1);  // TEXTURE2's definition is always read
        EXPECT_EQ(size_t(defs.count), defs.defs.size());
    }
}

TEST(DoomTexName, PatchNumbersOutsidePnamesAreWarnedAboutAndNeverPasted) {
    DoomWad wad;
    wad.lumps = {{"PNAMES", makePnames({"p"})},
                 {"TEXTURE1", makeTextureLump({{"wall", 4, 4, {{0, 0, 1}, {0, 0, -1}, {0, 0, 0}}}})}};
    wad.patches = {{"P", makePatch(2, 2, {7, 7, 7, 7})}};
    wad.open();
    LogCapture log;
    DoomTexDefs defs;
    ASSERT_EQ(doomLoadTexName(wad.directory, defs), 0);
    EXPECT_TRUE(log.has("TEXTURE1: patch 0 of wall is number 1, PNAMES holds 1 names")) << log.text;
    EXPECT_TRUE(log.has("TEXTURE1: patch 1 of wall is number -1")) << log.text;
    EXPECT_EQ(log.warnings(), 2);
    ASSERT_EQ(defs.defs[0].patches.size(), 3u);
    TextureSet set;
    textureSetAdd(set, "wall", "playpal");
    doomLoadTextures(wad.directory, defs, set);
    const Texture& t = set.textures[0];
    ASSERT_EQ(t.pixels.size(), 16u);
    EXPECT_EQ(at(t, 1, 1), 7);
    EXPECT_EQ(at(t, 2, 2), 255);
}

TEST(ImageInsert, ClipsToTheCanvasAndSkipsEmptyPixels) {
    struct Case {
        const char* what;
        int sourceWidth, sourceHeight, x, y;
        int firstColumn, lastColumn, firstRow, lastRow;  // canvas cells covered; -1: none
    };
    const Case cases[] = {
        {"x = -10, width 32", 32, 8, -10, 0, 0, 21, 0, 7},
        {"inside", 8, 8, 5, 6, 5, 12, 6, 13},
        {"past the right edge", 16, 8, 60, 0, 60, 63, 0, 7},
        {"entirely right", 8, 8, 64, 0, -1, -1, -1, -1},
        {"entirely left", 8, 8, -8, 0, -1, -1, -1, -1},
        {"entirely below", 8, 8, 0, 32, -1, -1, -1, -1},
        {"one column wide, inside", 1, 8, 20, 4, 20, 20, 4, 11},
        {"one column of overlap at the left", 8, 8, -7, 0, 0, 0, 0, 7},
        {"one column of overlap at the right", 8, 8, 63, 0, 63, 63, 0, 7},
        {"one row of overlap at the bottom", 8, 8, 0, 31, 0, 7, 31, 31},
        {"one row high, y = -3 clips it away", 8, 1, 0, -3, -1, -1, -1, -1},
        {"y = -5", 8, 8, 2, -5, 2, 9, 0, 2},
        {"far offsets", 8, 8, -32768, 32767, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Texture source =
            picture(c.sourceWidth, c.sourceHeight, fixturePicture(c.sourceWidth, c.sourceHeight, 1));
        Texture canvas = picture(64, 32, std::vector<uint8_t>(64 * 32, 255));
        LogCapture log;
        imageInsert(canvas, c.x, c.y, source);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x) {
                const bool covered = x >= c.firstColumn && x <= c.lastColumn &&
                                     y >= c.firstRow && y <= c.lastRow;
                const uint8_t expected =
                    covered ? at(source, uint32_t(x - c.x), uint32_t(y - c.y)) : 255;
                ASSERT_EQ(at(canvas, uint32_t(x), uint32_t(y)), expected) << x << ", " << y;
            }
    }
    // Source pixels of 255 leave the canvas as it was.
    Texture canvas = picture(4, 1, {1, 2, 3, 4});
    imageInsert(canvas, 0, 0, picture(4, 1, {9, 255, 255, 9}));
    EXPECT_EQ(canvas.pixels, (std::vector<uint8_t>{9, 2, 3, 9}));
    // An empty source or canvas changes nothing.
    imageInsert(canvas, 0, 0, Texture{});
    EXPECT_EQ(canvas.pixels, (std::vector<uint8_t>{9, 2, 3, 9}));
    Texture empty;
    imageInsert(empty, 0, 0, canvas);
    EXPECT_TRUE(empty.pixels.empty());
}

TEST(ImageInsert, LogsTheCountOfColumnsAndRowsPasted) {
    Texture canvas = picture(64, 64, std::vector<uint8_t>(64 * 64, 255));
    LogCapture log(2);
    imageInsert(canvas, -10, 60, picture(32, 8, fixturePicture(32, 8, 0)));
    EXPECT_TRUE(log.has("Inserting 22x4 of source at 0, 60")) << log.text;
}

TEST(DoomArt, DecodesPatchPostsIntoColumns) {
    // Column 0: rows 1..2; column 1: rows 0 and 3 (two posts); column 2 empty.
    const std::vector<uint8_t> pixels = {255, 4, 255,  //
                                         1, 255, 255,  //
                                         2, 255, 255,  //
                                         255, 5, 255};
    MemReader reader;
    memSet(reader, makePatch(3, 4, pixels, -2, 7), "patch", EntryPatch);
    Texture t;
    LogCapture log(4);
    ASSERT_EQ(loadDoomArt(reader, t), 0);
    EXPECT_EQ(t.width, 3u);
    EXPECT_EQ(t.height, 4u);
    EXPECT_EQ(t.pixels, pixels);
    EXPECT_TRUE(log.has("isFlat: 0"));
    EXPECT_TRUE(log.has("offset: -2, 7"));

    // Rows of a post below the patch's height are dropped.
    std::vector<uint8_t> tall = makePatch(1, 4, {1, 2, 3, 4});
    fixturePutU16(tall, 2, 2);
    memSet(reader, tall, "tall", EntryPatch);
    ASSERT_EQ(loadDoomArt(reader, t), 0);
    EXPECT_EQ(t.pixels, (std::vector<uint8_t>{1, 2}));
}

TEST(DoomArt, FlatsAreExactly4096Bytes) {
    const std::vector<uint8_t> flat = fixturePicture(64, 64, 9);
    MemReader reader;
    memSet(reader, flat, "f_floor", EntryFlat | EntryPakWad);
    Texture t;
    LogCapture log(4);
    ASSERT_EQ(loadDoomArt(reader, t), 0);
    EXPECT_EQ(t.width, 64u);
    EXPECT_EQ(t.pixels, flat);
    EXPECT_TRUE(log.has("isFlat: -1"));

    std::vector<uint8_t> longer = flat;
    longer.resize(4100, 1);
    memSet(reader, longer, "f_long", EntryFlat);
    EXPECT_EQ(loadDoomArt(reader, t), -1);
    EXPECT_TRUE(log.has("f_long is 4100 bytes long, expected 4096"));
    EXPECT_EQ(t.width, 0u);
    EXPECT_TRUE(t.pixels.empty());

    memSet(reader, flat, "loose", 0);
    EXPECT_EQ(loadDoomArt(reader, t), -1);
    EXPECT_TRUE(log.has("loose is an unknown format"));
}

TEST(DoomArt, BrokenPatchesFailWithAMessageAndStayEmpty) {
    const std::vector<uint8_t> good = makePatch(2, 3, fixturePicture(2, 3, 0));
    const uint32_t column0 = 8 + 2 * 4;  // first column's posts
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    std::vector<uint8_t> zeroWide = good;
    fixturePutU16(zeroWide, 0, 0);
    std::vector<uint8_t> negativeHigh = good;
    fixturePutU16(negativeHigh, 2, 0xFFF0);
    std::vector<uint8_t> wideTable = good;
    fixturePutU16(wideTable, 0, 30000);
    std::vector<uint8_t> columnPastEnd = good;
    fixturePutU32(columnPastEnd, 12, 0xFFFFFF00);
    std::vector<uint8_t> postPastEnd = good;
    postPastEnd[column0 + 1] = 200;  // first post's length
    std::vector<uint8_t> noEnd = good;
    noEnd.pop_back();  // the last column's 255
    // Every post of length 0, never ended: the post count bound stops it.
    std::vector<uint8_t> emptyPosts = {1, 0, 1, 0, 0, 0, 0, 0, 12, 0, 0, 0};
    for (int i = 0; i < 40; ++i) emptyPosts.insert(emptyPosts.end(), {0, 0, 0, 0});
    emptyPosts.push_back(255);
    const Case cases[] = {
        {"header cut", {1, 0, 1}, "bad is too short for a patch"},
        {"width 0", zeroWide, "bad is 0x3"},
        {"negative height", negativeHigh, "bad is 2x-16"},
        {"column table past the end", wideTable, "bad: its column offsets reach past the end"},
        {"column past the end", columnPastEnd, "bad: column 1 runs past the end of the lump"},
        {"post past the end", postPastEnd, "bad: column 0 runs past the end of the lump"},
        {"column without its end", noEnd, "bad: column 1 runs past the end of the lump"},
        {"empty posts", emptyPosts, "bad: column 0 holds more posts than the patch has rows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemReader reader;
        memSet(reader, c.bytes, "bad", EntryPatch);
        Texture t = picture(1, 1, {3});
        LogCapture log;
        EXPECT_EQ(loadDoomArt(reader, t), -1);
        EXPECT_TRUE(log.has(c.message)) << log.text;
        EXPECT_EQ(t.width, 0u);
        EXPECT_TRUE(t.pixels.empty());
    }
}

TEST(DoomTextures, ComposesWallsFromPatchesAndReadsFlats) {
    DoomWad wad;
    const std::vector<uint8_t> square = fixturePicture(64, 64, 2);
    std::vector<uint8_t> holed = fixturePicture(8, 8, 5);
    holed[0] = 255;  // an empty pixel of the patch
    wad.lumps = {{"PNAMES", makePnames({"square", "holed", "missing", "thin"})},
                 {"TEXTURE1", makeTextureLump({
                                  {"TALL", 64, 128, {{0, 0, 0}}},
                                  {"mixed", 16, 16, {{0, 0, 2}, {4, 4, 1}, {-2, 0, 3}}},
                                  {"huge", 32767, 32767, {{0, 0, 0}}},
                                  {"tall", 8, 8, {}},  // a second definition of a name: unused
                                  {"flat", 0, 8, {{0, 0, 0}}},
                              })}};
    wad.patches = {{"SQUARE", makePatch(64, 64, square)},
                   {"holed", makePatch(8, 8, holed)},
                   {"thin", makePatch(3, 16, std::vector<uint8_t>(48, 42))}};
    const std::vector<uint8_t> floor = fixturePicture(64, 64, 77);
    std::vector<uint8_t> longFlat = floor;
    longFlat.resize(4100, 0);
    wad.flats = {{"FLOOR4_8", floor}, {"LONG", longFlat}};
    wad.open();
    LogCapture log;
    DoomTexDefs defs;
    ASSERT_EQ(doomLoadTexName(wad.directory, defs), 0);
    TextureSet set;
    for (const char* name : {"tall", "mixed", "f_floor4_8", "f_long", "f_none", "undefined",
                             "info_player_start", "flat", "huge"})
        textureSetAdd(set, name, "playpal");
    doomLoadTextures(wad.directory, defs, set);

    const Texture& tall = textureNamed(set, "tall");
    ASSERT_EQ(tall.width, 64u);
    ASSERT_EQ(tall.height, 128u);
    for (uint32_t y = 0; y < 128; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            ASSERT_EQ(at(tall, x, y), y < 64 ? square[y * 64 + x] : 255) << x << ", " << y;

    // Missing patch skipped, the holed patch's empty pixel leaves 255, the thin patch (3 wide,
    // 1 column left on the canvas after clipping at x = -2) is pasted.
    const Texture& mixed = textureNamed(set, "mixed");
    ASSERT_EQ(mixed.pixels.size(), 256u);
    EXPECT_EQ(at(mixed, 4, 4), 255);
    EXPECT_EQ(at(mixed, 5, 4), holed[1]);
    EXPECT_EQ(at(mixed, 11, 11), holed[63]);
    EXPECT_EQ(at(mixed, 12, 12), 255);
    for (uint32_t y = 0; y < 16; ++y) EXPECT_EQ(at(mixed, 0, y), 42) << y;
    EXPECT_EQ(at(mixed, 1, 0), 255);
    EXPECT_TRUE(log.has("missing not found")) << log.text;

    const Texture& flat = textureNamed(set, "f_floor4_8");
    EXPECT_EQ(flat.width, 64u);
    EXPECT_EQ(flat.pixels, floor);
    EXPECT_TRUE(log.has("f_long is 4100 bytes long, expected 4096"));
    EXPECT_TRUE(log.has("flat is 0x8"));
    EXPECT_TRUE(log.has("huge is 32767x32767"));
    for (const char* empty :
         {"f_long", "f_none", "undefined", "info_player_start", "flat", "huge"}) {
        EXPECT_EQ(textureNamed(set, empty).width, 0u) << empty;
        EXPECT_TRUE(textureNamed(set, empty).pixels.empty()) << empty;
    }
    freeDoomTexDefs(defs);
    freeTextureSet(set);
}

TEST(DoomTextures, Freedoom2WallsAndFlatsThroughTheResourceDirectory) {
    const std::string path = freedoomPath("freedoom2.wad");
    if (!fileExists(path)) GTEST_SKIP() << path << " is not installed";
    TempFolder work;  // an empty working folder, so the directory holds the WAD only
    ScopedCwd cwd(work.path);
    LogCapture log;
    ResList directory;
    StringList archives;
    listAdd(archives, path, ListAppend);
    ASSERT_EQ(resLoad(directory, archives), 0);
    DoomTexDefs defs;
    ASSERT_EQ(doomLoadTexName(directory, defs), 0);
    EXPECT_GT(defs.count, 300);
    EXPECT_GT(defs.numPNames, 500);

    TextureSet set;
    // The first definitions of TEXTURE1, one with several patches, and three flats.
    std::vector<const DoomTexDef*> walls;
    for (const DoomTexDef& d : defs.defs)
        if (walls.size() < 4 && (walls.empty() || d.patchCount > 1)) walls.push_back(&d);
    for (const DoomTexDef* d : walls)
        textureSetAdd(set, listAtOffset(defs.names, int(d->nameRef)), "playpal");
    for (const char* flat : {"f_floor0_1", "f_flat5_4", "f_nukage1"})
        textureSetAdd(set, flat, "playpal");
    doomLoadTextures(directory, defs, set);
    EXPECT_EQ(log.errors(), 0) << log.text;

    for (size_t i = 0; i < walls.size(); ++i) {
        const Texture& t = set.textures[i];
        SCOPED_TRACE(textureName(set, uint32_t(i)));
        EXPECT_EQ(t.width, uint32_t(walls[i]->width));
        EXPECT_EQ(t.height, uint32_t(walls[i]->height));
        ASSERT_EQ(t.pixels.size(), size_t(t.width) * t.height);
        size_t pasted = 0;
        for (uint8_t p : t.pixels) pasted += p != 255;
        EXPECT_GT(pasted, t.pixels.size() * 9 / 10);  // walls are (almost) fully covered
    }
    for (uint32_t i = uint32_t(walls.size()); i < set.numTex; ++i) {
        const Texture& t = set.textures[i];
        SCOPED_TRACE(textureName(set, i));
        EXPECT_EQ(t.width, 64u);
        EXPECT_EQ(t.height, 64u);
        ASSERT_EQ(t.pixels.size(), 4096u);
        MemReader raw;
        ASSERT_EQ(resReadLump(directory, textureName(set, i), raw), 0);
        EXPECT_EQ(t.pixels, raw.data);
    }
    freeDoomTexDefs(defs);
    freeTextureSet(set);
    resFree(directory);
}

}  // namespace
