// Texture writers: the mip builder's canvas, the WAL, MIP, WAD2 and WAD3 layouts read back by the
// independent readers, TGA through ImageMagick, file names from game data, and write failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/settings.h"
#include "fixtures/artwriter.h"
#include "fixtures/logcapture.h"
#include "fixtures/runprogram.h"
#include "fixtures/texreaders.h"
#include "support/memreader.h"
#include "textest.h"
#include "textures/texwriters.h"

namespace {

void loadStepPalette(Palette& palette, uint8_t blue = 0) {
    MemReader reader;
    memSet(reader, makeStepPalette(blue), "step.pal");
    ASSERT_EQ(loadPalette(palette, reader), 0);
}

// A width × height texture whose 8 × 8 blocks each hold one index (bx + 5 × by + seed), so every
// mip level is exact: texel (x, y) of level k is the index of block (x << k) / 8, (y << k) / 8.
std::vector<uint8_t> blockPixels(uint32_t width, uint32_t height, int seed = 1) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            pixels[y * width + x] = static_cast<uint8_t>((x / 8 + 5 * (y / 8) + seed) % 200 + 1);
    return pixels;
}

std::vector<uint8_t> expectedLevel(const std::vector<uint8_t>& pixels, uint32_t width,
                                   uint32_t height, int k) {
    std::vector<uint8_t> level;
    for (uint32_t y = 0; y < (height >> k); ++y)
        for (uint32_t x = 0; x < (width >> k); ++x)
            level.push_back(pixels[(y << k) * width + (x << k)]);
    return level;
}

// A set of textures named `names` with the step palette, each width × height block pixels
// (an empty texture where the width is 0).
struct WriterSet {
    TextureSet set;
    Palette destination;

    void add(const std::string& name, uint32_t width, uint32_t height, int seed = 1,
             const std::string& palette = "palette.dat") {
        textureSetAdd(set, name, palette);
        const int i = static_cast<int>(set.numTex) - 1;
        if (width > 0) fillTexture(set, i, width, height, blockPixels(width, height, seed));
        Palette& p = set.palettes[set.textures[static_cast<size_t>(i)].paletteIndex];
        if (p.colours.empty()) loadStepPalette(p, palette == "palette.dat" ? 0 : 15);
    }
    WriterSet() { loadStepPalette(destination); }
    ~WriterSet() {
        freeTextureSet(set);
        freePalette(destination);
    }
};

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    EXPECT_EQ(fileReadAll(path, bytes), 0) << path;
    return bytes;
}

TEST(MipTex, CanvasGrowsOnlyInADimensionThatIsNotAMultipleOf16) {
    struct Case {
        uint32_t width, height, newWidth, newHeight;
    } cases[] = {{64, 64, 64, 64}, {20, 100, 32, 112}, {64, 50, 64, 64}, {16, 1, 16, 16},
                 {1, 16, 16, 16}, {17, 33, 32, 48}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        LogCapture log;
        WriterSet w;
        w.add("wall", c.width, c.height);
        RgbImage image;
        ASSERT_EQ(makeRgbImage(w.set, 0, image), 0);
        MipTex mip;
        ASSERT_EQ(buildMipTex(image, w.destination, mip), 0);
        EXPECT_EQ(mip.width, c.newWidth);
        EXPECT_EQ(mip.height, c.newHeight);
        EXPECT_EQ(log.has("Resizing canvas for wall"), c.width != c.newWidth || c.height != c.newHeight);
        const uint32_t a = c.newWidth * c.newHeight;
        EXPECT_EQ(mip.size, a + a / 4 + a / 16 + a / 64);
        EXPECT_EQ(mip.data.size(), mip.size);
        EXPECT_EQ(mip.offsets[3], a + a / 4 + a / 16);
        // Level 0: the old pixels at the top left, black (index 0) in the added band.
        const std::vector<uint8_t> source = blockPixels(c.width, c.height);
        for (uint32_t y = 0; y < c.newHeight; ++y)
            for (uint32_t x = 0; x < c.newWidth; ++x)
                ASSERT_EQ(mip.data[y * c.newWidth + x],
                          x < c.width && y < c.height ? source[y * c.width + x] : 0)
                    << x << "," << y;
    }
}

// A cut-out ("{" name): its clear index (255 for Build and Doom, 0 for Jedi BMs) becomes index
// 255 on every level, a texel whose block is at least half transparent too, and no opaque texel
// takes 255 even where its colour is entry 255's; the canvas added to a 20-wide picture is
// transparent. A plain texture with the same pixels keeps index 255 as a colour.
TEST(MipTex, CutOutsKeepIndex255ForTransparentTexels) {
    struct Case {
        const char* name;
        uint8_t clear;
    };
    for (const Case& c : {Case{"{grate", 255}, Case{"{bmgrate", 0}, Case{"plain", 255}}) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        WriterSet w;
        w.add(c.name, 20, 16);
        Texture& t = w.set.textures[0];
        t.clearIndex = c.clear;
        // Columns 0-7 clear, column 8 index 255 (clear too where that is the clear index), the
        // rest block colours; one clear
        // texel in each 2 x 2 block of columns 12-15 (a quarter: the level-1 texel stays opaque).
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 20; ++x) {
                uint8_t& p = t.pixels[y * 20 + x];
                if (x < 8 || (x >= 12 && x < 16 && x % 2 == 0 && y % 2 == 0)) p = c.clear;
                else if (x == 8) p = 255;
                else if (p == c.clear || p == 255) p = 7;
            }
        RgbImage image;
        ASSERT_EQ(makeRgbImage(w.set, 0, image), 0);
        MipTex mip;
        ASSERT_EQ(buildMipTex(image, w.destination, mip), 0);
        ASSERT_EQ(mip.width, 32u);
        const bool cut = c.name[0] == '{';
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 32; ++x) {
                const uint8_t got = mip.data[y * 32 + x];
                const bool clear = x < 8 || x >= 20 || (x == 8 && c.clear == 255) ||
                                   (x >= 12 && x < 16 && x % 2 == 0 && y % 2 == 0);
                if (!cut) {
                    if (x == 8) {
                        EXPECT_EQ(got, 255) << x << "," << y;  // a colour like any other
                    }
                    continue;
                }
                EXPECT_EQ(got == 255, clear) << x << "," << y << ": " << int(got);
            }
        if (!cut) continue;
        const uint8_t* level1 = mip.data.data() + mip.offsets[1];
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 16; ++x)
                EXPECT_EQ(level1[y * 16 + x] == 255, x < 4 || x >= 10 || (x == 4 && c.clear == 255))
                    << x << "," << y;
    }
}

TEST(MipTex, RefusesEmptyImagesAndPalettes) {
    LogCapture log;
    WriterSet w;
    w.add("wall", 16, 16);
    w.add("empty", 0, 0);
    RgbImage image;
    MipTex mip;
    EXPECT_EQ(makeRgbImage(w.set, 1, image), -1);
    EXPECT_EQ(makeRgbImage(w.set, 2, image), -1);
    EXPECT_EQ(buildMipTex(image, w.destination, mip), -1);
    ASSERT_EQ(makeRgbImage(w.set, 0, image), 0);
    Palette none;
    EXPECT_EQ(buildMipTex(image, none, mip), -1);
    w.set.textures[0].paletteIndex = 5;
    EXPECT_EQ(makeRgbImage(w.set, 0, image), -1);
}

TEST(WalFile, LayoutReadBack) {
    LogCapture log;
    TexFolder dir;
    WriterSet w;
    w.add("floor", 64, 64);
    const std::string longName(40, 'n');
    w.add(longName, 20, 100, 3);
    gSettings.flags |= FlagReplace;
    writeWalMip("out", w.set, w.destination, MipFileKind::Wal);

    const std::vector<uint8_t> bytes = fileBytes("out/floor.wal");
    EXPECT_EQ(bytes.size(), 100u + 4096 + 1024 + 256 + 64);
    ReadWal wal;
    ASSERT_EQ(readWalFile(bytes, wal), 0);
    EXPECT_EQ(wal.texture.name, "floor");
    EXPECT_EQ(wal.texture.width, 64u);
    EXPECT_EQ(wal.texture.height, 64u);
    const uint32_t offsets[4] = {100, 100 + 4096, 100 + 4096 + 1024, 100 + 4096 + 1024 + 256};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(wal.texture.offsets[k], offsets[k]);
        EXPECT_EQ(wal.texture.levels[k], expectedLevel(blockPixels(64, 64), 64, 64, k)) << k;
    }
    EXPECT_EQ(wal.nextName, "");
    EXPECT_EQ(wal.flags + wal.contents + wal.value, 0u);

    // A name longer than the field is cut to 31 characters and its zero.
    ReadWal cut;
    ASSERT_EQ(readWalFile(fileBytes("out/" + longName + ".wal"), cut), 0);
    EXPECT_EQ(cut.texture.name, longName.substr(0, 31));
    EXPECT_TRUE(cut.texture.nameTerminated);
    EXPECT_EQ(cut.texture.width, 32u);
    EXPECT_EQ(cut.texture.height, 112u);
}

TEST(MipFile, LayoutReadBack) {
    LogCapture log;
    TexFolder dir;
    WriterSet w;
    w.add("door.1", 32, 16);
    w.add("averyveryverylongname", 16, 16);
    writeWalMip("mips", w.set, w.destination, MipFileKind::Mip);
    const std::vector<uint8_t> bytes = fileBytes("mips/door.mip");
    EXPECT_EQ(bytes.size(), 40u + 512 + 128 + 32 + 8);
    ReadMipTexture mip;
    ASSERT_EQ(readMipTexture(bytes.data(), bytes.size(), false, mip), 0);
    EXPECT_EQ(mip.name, "door");  // the name the map gives it
    EXPECT_EQ(mip.offsets[0], 40u);
    EXPECT_EQ(mip.offsets[1], 40u + 512);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(mip.levels[k], expectedLevel(blockPixels(32, 16), 32, 16, k)) << k;
    EXPECT_EQ(mip.end, bytes.size());
    const std::vector<uint8_t> cutBytes = fileBytes("mips/averyveryverylongname.mip");
    ASSERT_EQ(readMipTexture(cutBytes.data(), cutBytes.size(), false, mip), 0);
    EXPECT_EQ(mip.name, "averyveryverylo");
    EXPECT_TRUE(mip.nameTerminated);
}

TEST(WadFile, Wad2EntriesOfFilledTexturesOnly) {
    LogCapture log;
    TexFolder dir;
    WriterSet w;
    w.add("first", 16, 32, 1);
    w.add("info_player_start", 0, 0);
    w.add("f_sixteencharsxx", 64, 16, 2);
    writeWad("tex.wad", w.set, w.destination, WadKind::Wad2);
    const std::vector<uint8_t> bytes = fileBytes("tex.wad");
    ReadWad wad;
    ASSERT_EQ(readWadFile(bytes, wad), 0);
    EXPECT_EQ(wad.magic, "WAD2");
    ASSERT_EQ(wad.count, 2u);
    EXPECT_EQ(wad.directoryOffset + 32 * 2, bytes.size());
    const struct {
        const char* name;
        uint32_t width, height;
        int seed;
    } want[] = {{"first", 16, 32, 1}, {"f_sixteencharsx", 64, 16, 2}};
    uint32_t at = 12;
    for (int i = 0; i < 2; ++i) {
        const ReadWadEntry& e = wad.entries[static_cast<size_t>(i)];
        SCOPED_TRACE(want[i].name);
        const uint32_t a = want[i].width * want[i].height;
        EXPECT_EQ(e.offset, at);
        EXPECT_EQ(e.size, 40 + a + a / 4 + a / 16 + a / 64);
        EXPECT_EQ(e.diskSize, e.size);
        EXPECT_EQ(e.type, 0x44);
        EXPECT_EQ(e.compression, 0);
        EXPECT_EQ(e.name, want[i].name);
        EXPECT_EQ(e.texture.name, want[i].name);
        EXPECT_EQ(e.texture.width, want[i].width);
        EXPECT_EQ(e.texture.end, e.size);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(e.texture.levels[k],
                      expectedLevel(blockPixels(want[i].width, want[i].height, want[i].seed),
                                    want[i].width, want[i].height, k));
        at += e.size;
    }
}

TEST(WadFile, Wad3EntryCarriesItsOwnPalette) {
    LogCapture log;
    TexFolder dir;
    WriterSet w;
    // The texture's palette differs from the destination (blue 15 in every entry): WAD3 maps to
    // and carries the texture's own palette.
    w.add("sixteen", 16, 16, 1, "other.pal");
    writeWad("hl.wad", w.set, w.destination, WadKind::Wad3);
    const std::vector<uint8_t> bytes = fileBytes("hl.wad");
    ReadWad wad;
    ASSERT_EQ(readWadFile(bytes, wad), 0);
    EXPECT_EQ(wad.magic, "WAD3");
    ASSERT_EQ(wad.entries.size(), 1u);
    const ReadWadEntry& e = wad.entries[0];
    EXPECT_EQ(e.size, 1152u);
    EXPECT_EQ(e.type, 0x43);
    EXPECT_EQ(bytes[12 + 40 + 256 + 64 + 16 + 4], 0);      // the colour count 256, low byte
    EXPECT_EQ(bytes[12 + 40 + 256 + 64 + 16 + 4 + 1], 1);  // high byte
    EXPECT_EQ(e.texture.paletteCount, 256u);
    EXPECT_EQ(e.texture.palette, makeStepPalette(15));
    EXPECT_EQ(e.texture.end, 1152u);
    EXPECT_EQ(e.texture.levels[0], blockPixels(16, 16));
}

TEST(TextureFileName, UnsafeCharactersBecomeUnderscores) {
    const struct {
        const char* name;
        const char* file;
    } cases[] = {
        {"door.1", "door"},        {"a.b.c", "a.b"},   {"wall", "wall"},
        {"a/b", "a_b"},            {"a\\b", "a_b"},    {"..\\..\\x.y", "______x"},
        {"a..b.c", "a__b"},        {"c:x*?", "c_x__"}, {"q\"<>|", "q____"},
        {"tab\tend", "tab_end"},   {".hidden", "_"},   {"", "_"},
        {"/etc/passwd", "_etc_passwd"},
        // What the map compilers cannot read either: blanks, quotes, braces, parentheses, "//",
        // bytes outside printable ASCII; a leading "{" is the cut-out mark Quake I reads and
        // stays.
        {"a b", "a_b"},            {"it's", "it_s"},   {"{x}(y)", "{x__y_"},  {"x{y", "x_y"},
        {"f_\x80\xe9x", "f___x"},  {"a//b", "a__b"},   {"~!#$%&+,-;=@[]^`", "~!#$%&+,-;=@[]^`"},
    };
    for (const auto& c : cases) EXPECT_EQ(textureFileName(c.name), c.file) << c.name;
}

TEST(TgaFile, NamesFromGameDataStayInTheFolder) {
    LogCapture log;
    TexFolder dir;
    WriterSet w;
    w.add("/tmp/escape", 2, 2);
    w.add("a\\b", 2, 2);
    writeTga("out", w.set);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.dir.path))
        files.push_back(std::filesystem::relative(entry.path(), dir.dir.path).string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"out", "out/_tmp_escape.tga", "out/a_b.tga"}));
    EXPECT_TRUE(log.has("Texture /tmp/escape written as _tmp_escape.tga"));
}

// The path of an ImageMagick program, or "" when it is not installed.
std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= dirs.size();) {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return "";
}

TEST(TgaFile, LayoutAndImageMagickReadBack) {
    LogCapture log;
    TexFolder dir;
    WriterSet w;
    // 3 × 2, every texel its own colour.
    textureSetAdd(w.set, "door.1", "palette.dat");
    loadStepPalette(w.set.palettes[0]);
    const std::vector<uint8_t> pixels = {1, 2, 3, 20, 21, 22};
    fillTexture(w.set, 0, 3, 2, pixels);
    writeTga("tga", w.set);
    EXPECT_FALSE(fileExists("tga/door.1.tga"));
    const std::vector<uint8_t> bytes = fileBytes("tga/door.tga");
    ASSERT_EQ(bytes.size(), 18u + 4 * 6);
    const std::vector<uint8_t> header = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 32, 0};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 18), header);
    // Bottom row first: the first pixel is the bottom-left texel, as blue, green, red, 255.
    uint8_t r, g, b;
    stepPaletteColour(20, r, g, b);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 18, bytes.begin() + 22),
              (std::vector<uint8_t>{b, g, r, 255}));

    const std::string identify = findProgram("identify"), convert = findProgram("convert");
    if (identify.empty() || convert.empty())
        GTEST_SKIP() << "ImageMagick (identify, convert) is not installed: the TGA read-back is skipped";
    const ProgramRun id = runProgram(identify, {"-format", "%m %w %h %[orientation]", "tga/door.tga"}, "");
    EXPECT_EQ(id.status, 0) << id.output;
    // Descriptor 0: the rows run from the bottom up, which ImageMagick reports as the orientation.
    EXPECT_NE(id.output.find("TGA 3 2 BottomLeft"), std::string::npos) << id.output;
    const ProgramRun rgb = runProgram(convert, {"tga/door.tga", "-auto-orient", "-depth", "8", "rgb:door.rgb"}, "");
    ASSERT_EQ(rgb.status, 0) << rgb.output;
    std::vector<uint8_t> expected;  // the upright picture, top row first
    for (uint8_t index : pixels) {
        stepPaletteColour(index, r, g, b);
        expected.insert(expected.end(), {r, g, b});
    }
    EXPECT_EQ(fileBytes("door.rgb"), expected);
}

TEST(TextureFiles, ReplacedWholeAndWriteFailuresReported) {
    LogCapture log;
    TexFolder dir;
    WriterSet w;
    w.add("wall", 16, 16);
    dir.write("blocked", {1, 2, 3});  // a file where the output folder should be
    writeTga("blocked", w.set);
    EXPECT_TRUE(log.has("Can't open blocked/wall.tga (write)"));
    writeWad("missing/tex.wad", w.set, w.destination, WadKind::Wad2);
    EXPECT_TRUE(log.has("Can't open missing/tex.wad (write)"));

    // With -Replace an existing file is replaced, and no temporary file stays behind.
    gSettings.flags |= FlagReplace;
    dir.write("old.wad", std::vector<uint8_t>(5000, 7));
    writeWad("old.wad", w.set, w.destination, WadKind::Wad2);
    ReadWad wad;
    EXPECT_EQ(readWadFile(fileBytes("old.wad"), wad), 0);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.dir.path)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 2u);  // blocked, old.wad
}


// Pictures beyond 1024 on a side are left out with a warning naming them; the output budget
// lets the textures through until the next would pass it, then leaves out every one after it
// with one warning, in every format.
TEST(TextureOutput, SizeLimitAndBudget) {
    for (TextureFormat format : {TextureFormat::Tga, TextureFormat::Wal, TextureFormat::Mip,
                                 TextureFormat::Wad2, TextureFormat::Wad3}) {
        SCOPED_TRACE(static_cast<int>(format));
        LogCapture log;
        TexFolder dir;
        WriterSet w;
        w.add("wide", 1025, 16);
        w.add("tall", 16, 1025);
        w.add("edge", 1024, 16);
        for (int i = 0; i < 6; ++i) w.add("t" + std::to_string(i), 64, 64);
        const bool wad = format == TextureFormat::Wad2 || format == TextureFormat::Wad3;
        // Each 64 x 64 file or entry: TGA 16402 bytes, WAL 5540, MIP 5480, WAD2 entry 5512 and
        // WAD3 6284 with the directory's 32; the budget takes "edge" and two of them.
        const uint64_t each = format == TextureFormat::Tga ? 18 + 4 * 4096
                              : format == TextureFormat::Wal ? 100 + 5440
                              : format == TextureFormat::Mip ? 40 + 5440
                              : format == TextureFormat::Wad2 ? 40 + 5440 + 32 : 40 + 5440 + 772 + 32;
        const uint64_t edge = format == TextureFormat::Tga ? 18 + 4 * 16384
                              : format == TextureFormat::Wal ? 100 + 21760
                              : format == TextureFormat::Mip ? 40 + 21760
                              : format == TextureFormat::Wad2 ? 40 + 21760 + 32 : 40 + 21760 + 772 + 32;
        TextureOutput output;
        textureOutputBegin(output, format, wad ? "out.wad" : "out", w.destination);
        output.budget = edge + 2 * each + each / 2;
        for (uint32_t i = 0; i < w.set.numTex; ++i) textureOutputPut(output, w.set, i);
        textureOutputEnd(output);
        EXPECT_TRUE(log.has("WARNING: wide is 1025x16, larger than the 1024x1024 the Quake engines load: left out"));
        EXPECT_TRUE(log.has("WARNING: tall is 16x1025"));
        EXPECT_TRUE(log.has("Texture output reached its budget of 0 MB: t2 and the textures after it left out"))
            << log.text;
        EXPECT_TRUE(log.has("4 texture(s) left out by the output budget"));
        EXPECT_EQ(output.written, edge + 2 * each);
        std::vector<std::string> names;
        if (wad) {
            ReadWad read;
            ASSERT_EQ(readWadFile(fileBytes("out.wad"), read), 0);
            for (const ReadWadEntry& e : read.entries) names.push_back(e.name);
            EXPECT_EQ(fileBytes("out.wad").size(), 12 + output.written);
        } else {
            for (const auto& e : std::filesystem::directory_iterator("out"))
                names.push_back(e.path().stem().string());
            std::sort(names.begin(), names.end());
        }
        EXPECT_EQ(names, (std::vector<std::string>{"edge", "t0", "t1"}));
    }
}

} // namespace
