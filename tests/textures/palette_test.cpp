// Palettes: 6-bit detection, short resources, the first palette of a longer one, and the nearest
// colour through the quantised table.
#include <gtest/gtest.h>

#include <vector>

#include "fixtures/logcapture.h"
#include "support/memreader.h"
#include "textures/palette.h"

namespace {

// 256 entries of `fill`, then the entries given.
std::vector<uint8_t> paletteBytes(uint8_t fill, const std::vector<std::vector<int>>& entries = {}) {
    std::vector<uint8_t> bytes(768, fill);
    for (const std::vector<int>& e : entries) {
        bytes[static_cast<size_t>(e[0]) * 3] = static_cast<uint8_t>(e[1]);
        bytes[static_cast<size_t>(e[0]) * 3 + 1] = static_cast<uint8_t>(e[2]);
        bytes[static_cast<size_t>(e[0]) * 3 + 2] = static_cast<uint8_t>(e[3]);
    }
    return bytes;
}

int load(Palette& palette, std::vector<uint8_t> bytes, const char* name = "test.pal") {
    MemReader reader;
    memSet(reader, std::move(bytes), name);
    return loadPalette(palette, reader);
}

TEST(Palette, SixBitComponentsAreScaledToEightBits) {
    LogCapture log;
    Palette palette;
    ASSERT_EQ(load(palette, paletteBytes(10, {{0, 63, 0, 0}, {1, 1, 2, 3}})), 0);
    EXPECT_TRUE(log.has("converting test.pal to ACT"));
    EXPECT_EQ(palette.colours[0], 0xFFFC0000u);
    EXPECT_EQ(palette.colours[1], 0xFF04080Cu);
    EXPECT_EQ(palette.colours[2], 0xFF282828u);
}

TEST(Palette, OneComponentOf64MakesItEightBit) {
    LogCapture log;
    Palette palette;
    ASSERT_EQ(load(palette, paletteBytes(10, {{255, 0, 0, 64}})), 0);
    EXPECT_FALSE(log.has("to ACT"));
    EXPECT_EQ(palette.colours[255], 0xFF000040u);
    EXPECT_EQ(palette.colours[0], 0xFF0A0A0Au);
}

TEST(Palette, ShortResourceIsRejectedAndFreesTheOldColours) {
    LogCapture log;
    Palette palette;
    ASSERT_EQ(load(palette, paletteBytes(100)), 0);
    EXPECT_EQ(palette.colours.size(), 256u);
    EXPECT_EQ(load(palette, std::vector<uint8_t>(767, 100), "short.pal"), 1);
    EXPECT_TRUE(log.has("short.pal isn't a palette"));
    EXPECT_TRUE(palette.colours.empty());
    EXPECT_EQ(nearestColor(palette, 1, 2, 3), 0);
}

TEST(Palette, PlaypalLoadsItsFirstPaletteOnly) {
    LogCapture log;
    std::vector<uint8_t> playpal;
    for (int p = 0; p < 14; ++p) {
        const std::vector<uint8_t> one = paletteBytes(static_cast<uint8_t>(100 + p));
        playpal.insert(playpal.end(), one.begin(), one.end());
    }
    Palette palette;
    ASSERT_EQ(load(palette, playpal, "playpal"), 0);
    ASSERT_EQ(palette.colours.size(), 256u);
    for (uint32_t c : palette.colours) EXPECT_EQ(c, 0xFF646464u);
}

TEST(Palette, NearestColourTiesKeepTheLowestIndex) {
    LogCapture log;
    Palette palette;
    // Black at 0 and 7; two colours at the same distance from (15, 15, 0) at 2 and 1; the rest
    // white, far from all of them.
    ASSERT_EQ(load(palette, paletteBytes(255, {{0, 0, 0, 0}, {7, 0, 0, 0}})), 0);
    EXPECT_EQ(nearestColor(palette, 0, 0, 0), 0);
    ASSERT_EQ(load(palette, paletteBytes(255, {{2, 30, 0, 0}, {1, 0, 30, 0}})), 0);
    EXPECT_EQ(nearestColor(palette, 15, 15, 0), 1);
    // Every entry takes part, the last one too.
    ASSERT_EQ(load(palette, paletteBytes(255, {{255, 0, 0, 0}})), 0);
    EXPECT_EQ(nearestColor(palette, 0, 0, 0), 255);
}

TEST(Palette, ColoursAreQuantisedToStepsOf15) {
    LogCapture log(1);
    Palette palette;
    ASSERT_EQ(load(palette, paletteBytes(255, {{0, 0, 0, 0}, {3, 15, 15, 15}, {4, 255, 0, 0},
                                               {5, 240, 0, 0}})),
              0);
    struct Case {
        uint8_t r, g, b, index;
    } cases[] = {
        {14, 14, 14, 0},   // the same step as (0, 0, 0)
        {15, 15, 15, 3},   // the next step
        {29, 29, 29, 3},   // still that step: 29 / 15 = 1
        {30, 30, 30, 3},   // step 2 (30, 30, 30) is nearest to (15, 15, 15)
        {254, 0, 0, 5},    // 254 / 15 = 16: step 240 matches entry 5 exactly
        {255, 0, 0, 4},    // 255 / 15 = 17: step 255
    };
    for (const Case& c : cases)
        EXPECT_EQ(nearestColor(palette, c.r, c.g, c.b), c.index)
            << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_EQ(palette.table.size(), 65536u);
    // The table is built on the first lookup only.
    size_t builds = 0;
    for (size_t at = log.text.find("Initializing conversion table..."); at != std::string::npos;
         at = log.text.find("Initializing conversion table...", at + 1))
        ++builds;
    EXPECT_EQ(builds, 1u);
    // Loading again drops the table.
    ASSERT_EQ(load(palette, paletteBytes(255)), 0);
    EXPECT_TRUE(palette.table.empty());
    freePalette(palette);
    EXPECT_TRUE(palette.colours.empty());
}

} // namespace
