// Real data end to end: freedoom2's MAP01 converted with each texture option writes one picture
// for every wall texture and flat the map names, and the TGA pictures of three flats and one
// composite wall texture hold exactly the colours a small decoder here reads from the WAD's own
// lumps (PLAYPAL, the flat lumps, PNAMES, TEXTURE1 and the patches).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/archives.h"
#include "fixtures/artwriter.h"
#include "fixtures/runprogram.h"
#include "fixtures/tempfolder.h"
#include "fixtures/texreaders.h"
#include "fixtures/textfile.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

const std::string kBinary = TESS_BINARY;
const std::string kWad = "/usr/share/games/doom/freedoom2.wad";

// ---- An independent reading of the WAD ----

int16_t s16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int16_t>(b.at(at) | b.at(at + 1) << 8);
}
int32_t s32(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int32_t>(b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 |
                                static_cast<uint32_t>(b.at(at + 3)) << 24);
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Lumps by upper-case name; a later lump of the same name wins, as in the game.
std::map<std::string, std::vector<uint8_t>> wadLumps(const std::vector<uint8_t>& wad) {
    std::map<std::string, std::vector<uint8_t>> lumps;
    const int32_t count = s32(wad, 4), directory = s32(wad, 8);
    for (int32_t i = 0; i < count; ++i) {
        const size_t e = static_cast<size_t>(directory) + 16u * static_cast<size_t>(i);
        const int32_t at = s32(wad, e), size = s32(wad, e + 4);
        char name[9] = {};
        std::memcpy(name, &wad.at(e + 8), 8);
        lumps[upper(name)] = std::vector<uint8_t>(wad.begin() + at, wad.begin() + at + size);
    }
    return lumps;
}

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // row-major palette indices; 255 where nothing is drawn
};

// Draws the patch lump `patch` into `into` at (ox, oy): columns of posts (top row, length, a
// padding byte, the pixels, a padding byte), each column ended by 255.
void drawPatch(const std::vector<uint8_t>& patch, int ox, int oy, Picture& into) {
    const int width = s16(patch, 0);
    for (int x = 0; x < width; ++x) {
        size_t at = static_cast<size_t>(s32(patch, 8 + 4 * static_cast<size_t>(x)));
        while (patch.at(at) != 255) {
            const int top = patch[at], length = patch.at(at + 1);
            for (int i = 0; i < length; ++i) {
                const int px = ox + x, py = oy + top + i;
                if (px >= 0 && px < into.width && py >= 0 && py < into.height)
                    into.pixels[static_cast<size_t>(py * into.width + px)] = patch.at(at + 3 + i);
            }
            at += 4 + static_cast<size_t>(length);
        }
    }
}

// The TEXTURE1 definition `name` composed from its patches, with its patch count.
Picture composeTexture(const std::map<std::string, std::vector<uint8_t>>& lumps,
                       const std::string& name, int& patchCount) {
    const std::vector<uint8_t>& pnames = lumps.at("PNAMES");
    const std::vector<uint8_t>& defs = lumps.at("TEXTURE1");
    Picture pic;
    for (int32_t t = 0; t < s32(defs, 0); ++t) {
        const size_t d = static_cast<size_t>(s32(defs, 4 + 4 * static_cast<size_t>(t)));
        char defName[9] = {};
        std::memcpy(defName, &defs.at(d), 8);
        if (upper(defName) != upper(name)) continue;
        pic.width = s16(defs, d + 12);
        pic.height = s16(defs, d + 14);
        pic.pixels.assign(static_cast<size_t>(pic.width * pic.height), 255);
        patchCount = s16(defs, d + 20);
        for (int p = 0; p < patchCount; ++p) {
            const size_t e = d + 22 + 10 * static_cast<size_t>(p);
            char patchName[9] = {};
            std::memcpy(patchName, &pnames.at(4 + 8 * static_cast<size_t>(s16(defs, e + 4))), 8);
            drawPatch(lumps.at(upper(patchName)), s16(defs, e), s16(defs, e + 2), pic);
        }
        break;
    }
    return pic;
}

// The colours of a written TGA (32 bits, blue first, rows from the bottom), as 0xRRGGBB, top row
// first.
std::vector<uint32_t> tgaColours(const std::vector<uint8_t>& tga, int& width, int& height,
                                 std::vector<uint8_t>* alpha = nullptr) {
    width = tga.at(12) | tga.at(13) << 8;
    height = tga.at(14) | tga.at(15) << 8;
    std::vector<uint32_t> colours(static_cast<size_t>(width * height));
    if (alpha) alpha->assign(colours.size(), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t at = 18 + 4 * static_cast<size_t>((height - 1 - y) * width + x);
            colours[static_cast<size_t>(y * width + x)] =
                static_cast<uint32_t>(tga.at(at + 2) << 16 | tga.at(at + 1) << 8 | tga.at(at));
            if (alpha) (*alpha)[static_cast<size_t>(y * width + x)] = tga.at(at + 3);
        }
    return colours;
}

// The texture names of a written map: on each face line the token after the last ')', without
// its folder; neither "caulk" nor Doom's "-" (no texture).
std::set<std::string> mapTextureNames(const std::string& mapText) {
    std::set<std::string> names;
    std::istringstream in(mapText);
    for (std::string line; std::getline(in, line);) {
        const size_t close = line.rfind(')');
        std::string name;
        if (line.empty() || line[0] != '(' || close == std::string::npos ||
            !(std::istringstream(line.substr(close + 1)) >> name))
            continue;
        name = name.substr(name.find_last_of('/') + 1);
        if (name != "caulk" && name != "-") names.insert(name);
    }
    return names;
}

std::set<std::string> folderFiles(const fs::path& folder) {
    std::set<std::string> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) files.insert(e.path().filename());
    return files;
}

TEST(FreedoomTextures, Map01WithEveryFormat) {
    if (!fs::exists(kWad)) GTEST_SKIP() << kWad << " is missing (tests/setup-data.sh installs it)";
    std::vector<uint8_t> wad;
    ASSERT_EQ(fileReadAll(kWad, wad), 0);
    const auto lumps = wadLumps(wad);

    TempFolder dir;
    ASSERT_EQ(writeFixtureFile(dir / "dest.pal", makeStepPalette()), 0);
    struct Case {
        const char* option;
        std::vector<std::string> args;
        const char* ext;  // one file per texture with this ending, or "" for one WAD
    };
    const Case cases[] = {
        {"-textureTGA", {"tga"}, ".tga"},
        {"-textureWAL", {"wal", "dest.pal"}, ".wal"},
        {"-textureMIP", {"mip", "dest.pal"}, ".mip"},
        {"-textureWAD2", {"wad2", "dest.pal"}, ""},
        {"-textureWAD3", {"wad3"}, ""},
    };
    std::set<std::string> used;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        const std::string target = std::string(c.option).substr(8);
        std::vector<std::string> args = {"-ResFile", kWad, "-Level", "map01", target, c.option};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramRun run = runProgram(kBinary, args, dir.path);
        ASSERT_EQ(run.status, 0) << run.output;
        used = mapTextureNames(readText(dir / (target + ".map")));
        ASSERT_GT(used.size(), 20u);
        std::set<std::string> written;
        if (*c.ext) {
            for (const std::string& file : folderFiles(dir / c.args[0])) {
                EXPECT_EQ(file.substr(file.size() - 4), c.ext) << file;
                written.insert(file.substr(0, file.size() - 4));
            }
        } else {
            std::vector<uint8_t> bytes;
            ASSERT_EQ(fileReadAll(dir / (c.args[0] + ".wad"), bytes), 0) << run.output;
            ReadWad read;
            ASSERT_EQ(readWadFile(bytes, read), 0);
            for (const ReadWadEntry& e : read.entries) EXPECT_TRUE(written.insert(e.name).second) << e.name;
            EXPECT_EQ(read.magic, target);
        }
        // Every texture a face names lands. The level's name list may hold a few more that no
        // face shows (a side's upper or lower texture where the heights leave no such face);
        // those are real textures of the WAD too.
        for (const std::string& name : used) EXPECT_TRUE(written.count(name)) << name;
        for (const std::string& name : written)
            if (!used.count(name)) {
                int patches = 0;
                EXPECT_TRUE(name.rfind("f_", 0) == 0 ? lumps.count(upper(name.substr(2))) > 0
                                                     : composeTexture(lumps, name, patches).width > 0)
                    << name;
            }
    }

    // Three flats and the wall texture of the most patches (the first of them), against the
    // decoder above.
    const std::vector<uint8_t>& playpal = lumps.at("PLAYPAL");
    std::vector<std::pair<std::string, Picture>> checks;
    std::pair<std::string, Picture> composite;
    int most = 0;
    for (const std::string& name : used) {
        if (name.rfind("f_", 0) == 0) {
            if (checks.size() == 3) continue;
            Picture flat{64, 64, lumps.at(upper(name.substr(2)))};
            flat.pixels.resize(4096);
            checks.emplace_back(name, flat);
        } else {
            int patches = 0;
            Picture pic = composeTexture(lumps, name, patches);
            if (patches > most) {
                most = patches;
                composite = {name, pic};
            }
        }
    }
    EXPECT_GE(most, 2) << composite.first;
    checks.push_back(composite);
    ASSERT_EQ(checks.size(), 4u) << "MAP01 uses three flats";
    std::printf("checked %s, %s, %s and %s (%i patches)\n", checks[0].first.c_str(),
                checks[1].first.c_str(), checks[2].first.c_str(), composite.first.c_str(), most);
    for (const auto& [name, pic] : checks) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> tga;
        ASSERT_EQ(fileReadAll(dir / ("tga/" + name + ".tga"), tga), 0);
        int width = 0, height = 0;
        const std::vector<uint32_t> colours = tgaColours(tga, width, height);
        ASSERT_EQ(width, pic.width);
        ASSERT_EQ(height, pic.height);
        int differ = 0;
        for (size_t i = 0; i < colours.size(); ++i) {
            const size_t p = 3 * static_cast<size_t>(pic.pixels[i]);
            const uint32_t want =
                static_cast<uint32_t>(playpal[p] << 16 | playpal[p + 1] << 8 | playpal[p + 2]);
            differ += colours[i] != want;
        }
        EXPECT_EQ(differ, 0) << "of " << colours.size() << " pixels";
    }
}


// A test palette of ordinary colours everywhere: a cube of 8 reds, 8 greens and 4 blues, entry
// blue + 4 × green + 32 × red, so that 224-255 hold the brightest reds (white among them).
std::vector<uint8_t> cubePalette() {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 256; ++i) {
        bytes.push_back(static_cast<uint8_t>((i >> 5) * 255 / 7));
        bytes.push_back(static_cast<uint8_t>((i >> 2 & 7) * 255 / 7));
        bytes.push_back(static_cast<uint8_t>((i & 3) * 85));
    }
    return bytes;
}

// The written colours against the pictures' own: MAP01's textures as TGA (true colour) and, in
// the cube palette, as WAD2, MIP and WAL. For every texel of level 0 inside the picture, the
// distance of the written entry's colour to the TGA colour is summed, and so is the distance of
// the nearest allowed entry, found here by trying them all (entries 0-223 for the Quake I
// formats, all 256 for WAL). The means must agree within 2%, and no Quake I texel of any level
// may fall in the fullbright range 224-255. A cut-out mask ("{" name) is the exception: its
// transparent texels (alpha 0 in the TGA) are index 255 in every format, and no other texel is.
TEST(FreedoomTextures, Map01ColoursAreTheNearestTheFormatAllows) {
    if (!fs::exists(kWad)) GTEST_SKIP() << kWad << " is missing (tests/setup-data.sh installs it)";
    TempFolder dir;
    const std::vector<uint8_t> dest = cubePalette();
    ASSERT_EQ(writeFixtureFile(dir / "dest.pal", dest), 0);
    for (const std::vector<std::string>& option :
         {std::vector<std::string>{"-textureTGA", "tga"}, {"-textureWAD2", "wad2", "dest.pal"},
          {"-textureMIP", "mip", "dest.pal"}, {"-textureWAL", "wal", "dest.pal"}}) {
        std::vector<std::string> args = {"-ResFile", kWad, "-Level", "map01", option[1]};
        args.insert(args.end(), option.begin(), option.end());
        const ProgramRun run = runProgram(kBinary, args, dir.path);
        ASSERT_EQ(run.status, 0) << run.output;
    }
    // The nearest allowed distance of each colour, memoised: the pictures share few colours.
    auto distance = [&dest](uint32_t colour, size_t entry) {
        const double dr = double(colour >> 16 & 255) - dest[3 * entry],
                     dg = double(colour >> 8 & 255) - dest[3 * entry + 1],
                     db = double(colour & 255) - dest[3 * entry + 2];
        return std::sqrt(dr * dr + dg * dg + db * db);
    };
    std::map<std::pair<uint32_t, size_t>, double> nearest;
    auto nearestDistance = [&](uint32_t colour, size_t entries) {
        auto [it, added] = nearest.emplace(std::make_pair(colour, entries), 0.0);
        if (added) {
            it->second = distance(colour, 0);
            for (size_t j = 1; j < entries; ++j) it->second = std::min(it->second, distance(colour, j));
        }
        return it->second;
    };
    struct Format {
        const char* name;
        size_t entries;
        std::map<std::string, ReadMipTexture> textures;
    } formats[] = {{"WAD2", 224, {}}, {"MIP", 224, {}}, {"WAL", 256, {}}};
    std::vector<uint8_t> bytes;
    ASSERT_EQ(fileReadAll(dir / "wad2.wad", bytes), 0);
    ReadWad wad;
    ASSERT_EQ(readWadFile(bytes, wad), 0);
    for (const ReadWadEntry& e : wad.entries) formats[0].textures[e.name] = e.texture;
    for (const std::string& file : folderFiles(dir / "mip")) {
        ASSERT_EQ(fileReadAll(dir / ("mip/" + file), bytes), 0);
        ASSERT_EQ(readMipTexture(bytes.data(), bytes.size(), false, formats[1].textures[file]), 0);
    }
    for (const std::string& file : folderFiles(dir / "wal")) {
        ASSERT_EQ(fileReadAll(dir / ("wal/" + file), bytes), 0);
        ReadWal wal;
        ASSERT_EQ(readWalFile(bytes, wal), 0);
        formats[2].textures[file] = wal.texture;
    }
    const std::set<std::string> pictures = folderFiles(dir / "tga");
    ASSERT_GT(pictures.size(), 60u);
    for (Format& format : formats) {
        SCOPED_TRACE(format.name);
        double written = 0, best = 0;
        size_t texels = 0, fullbright = 0, worst = 0, transparent = 0;
        std::string worstName;
        for (const std::string& file : pictures) {
            const std::string stem = file.substr(0, file.size() - 4);
            const auto found = format.textures.find(format.name == std::string("WAD2") ? stem
                                                    : stem + (format.entries == 224 ? ".mip" : ".wal"));
            ASSERT_NE(found, format.textures.end()) << stem;
            const ReadMipTexture& t = found->second;
            ASSERT_EQ(fileReadAll(dir / ("tga/" + file), bytes), 0);
            int width = 0, height = 0;
            std::vector<uint8_t> alpha;
            const std::vector<uint32_t> colours = tgaColours(bytes, width, height, &alpha);
            ASSERT_EQ(t.width, (uint32_t(width) + 15) / 16 * 16) << stem;
            const bool cutOut = stem[0] == '{';
            double pictureWritten = 0, pictureBest = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const uint32_t c = colours[size_t(y * width + x)];
                    const uint8_t index = t.levels[0][size_t(y) * t.width + size_t(x)];
                    if (alpha[size_t(y * width + x)] == 0) {
                        ASSERT_TRUE(cutOut) << stem << " has transparent texels";
                        ASSERT_EQ(index, 255) << stem << " " << x << "," << y;
                        ++transparent;
                        continue;
                    }
                    if (cutOut) {
                        ASSERT_NE(index, 255) << stem << " " << x << "," << y;
                    }
                    pictureWritten += distance(c, index);
                    pictureBest += nearestDistance(c, std::min<size_t>(format.entries, cutOut ? 255 : 256));
                }
            written += pictureWritten;
            best += pictureBest;
            texels += size_t(width * height);
            for (const std::vector<uint8_t>& level : t.levels)
                for (uint8_t index : level) fullbright += index >= 224 && !(cutOut && index == 255);
            if (pictureWritten > pictureBest * 1.02 + 1e-9 && size_t(pictureWritten) >= worst) {
                worst = size_t(pictureWritten);
                worstName = stem;
            }
        }
        std::printf("%s: mean distance %.3f, nearest allowed %.3f, over %zu texels of %zu pictures; "
                    "%zu texels in 224-255, %zu transparent\n",
                    format.name, written / double(texels), best / double(texels), texels,
                    pictures.size(), fullbright, transparent);
        EXPECT_GT(transparent, 0u) << "MAP01's masks have transparent texels";
        EXPECT_LE(written, best * 1.02) << "farthest picture " << worstName;
        EXPECT_TRUE(worstName.empty()) << worstName << " is beyond 1.02 of its nearest";
        if (format.entries == 224) {
            EXPECT_EQ(fullbright, 0u);
        }
    }
}

} // namespace
