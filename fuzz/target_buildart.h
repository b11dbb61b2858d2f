#pragma once
// Fuzz target: Build tile files cut from one input, in a GRP or as loose files of a scratch
// folder, read by loadBuildArt for a texture set naming some of their tiles.
// Input: byte 0 flags (bit 0 loose files instead of a GRP, bit 1 a second file TILES001.ART,
// bit 2 the first wanted tile also under a second palette), bytes 1 and 2 the length of
// TILES000.ART when a second file follows (little-endian, cut to the input), bytes 3..18 eight
// wanted tile numbers (int16), then the file bytes: TILES000.ART, then TILES001.ART.
// The set also names "info_player_start" and numbers in forms the Build bridge never writes.
// Any crash, sanitizer report, hang or runaway allocation is a finding, and so is a broken
// contract, checked against an independent reading of the files' layout: a filled texture whose
// pixels are not width x height or not its tile's bytes in column order, a texture filled from a
// file the pass never reaches or from none, a tile of a sound first file left unfilled, a name
// that is no plain tile number filled, or a result that does not tell a broken first file.
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <string>
#include <vector>

#include "pipeline.h"
#include "target.h"
#include "fixtures/archives.h"
#include "platform/files.h"
#include "resources/reslist.h"
#include "textures/buildart.h"

namespace fuzzbuildart {

// One tile file as its layout says: version, count, first and last tile, the width and height
// tables, the animation words, then each tile column by column.
struct ArtLayout {
    bool present = false;
    bool header = false;  // version 1 and the three tables inside the file
    int64_t first = 0, last = -1;
    std::vector<uint32_t> widths, heights;
    std::vector<uint64_t> offsets;  // of each tile's bytes
    bool whole = false;             // every tile's bytes inside the file
};

inline uint32_t le(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint32_t(b[at + size_t(i)]) << (8 * i);
    return v;
}

inline ArtLayout layoutOf(const std::vector<uint8_t>& b, bool present) {
    ArtLayout art;
    art.present = present;
    if (!present || b.size() < 16 || le(b, 0, 4) != 1) return art;
    art.first = int32_t(le(b, 8, 4));
    art.last = int32_t(le(b, 12, 4));
    const int64_t count = art.last - art.first + 1;
    if (count < 1 || 16 + 8 * count > int64_t(b.size())) return art;
    art.header = true;
    uint64_t at = 16 + 8 * uint64_t(count);
    art.whole = true;
    for (int64_t l = 0; l < count; ++l) {
        art.widths.push_back(le(b, 16 + 2 * size_t(l), 2));
        art.heights.push_back(le(b, 16 + 2 * size_t(count + l), 2));
        art.offsets.push_back(at);
        at += uint64_t(art.widths.back()) * art.heights.back();
        if (at > b.size()) art.whole = false;
    }
    return art;
}

inline bool holds(const ArtLayout& art, int64_t tile) {
    return art.header && tile >= art.first && tile <= art.last;
}

// Texture t equals tile `tile` of `art` (whose bytes are `b`), transposed to rows.
inline bool equalsTile(const Texture& t, const ArtLayout& art, const std::vector<uint8_t>& b,
                       int64_t tile) {
    const size_t l = size_t(tile - art.first);
    const uint32_t w = art.widths[l], h = art.heights[l];
    if (t.width != w || t.height != h || t.pixels.size() != size_t(w) * h) return false;
    if (art.offsets[l] + uint64_t(w) * h > b.size()) return false;
    for (uint32_t x = 0; x < w; ++x)
        for (uint32_t y = 0; y < h; ++y)
            if (t.pixels[size_t(y) * w + x] != b[art.offsets[l] + size_t(x) * h + y]) return false;
    return true;
}

// A texture name that stands for a tile (decimal, as the bridge writes it), else INT64_MIN.
inline int64_t tileOf(const std::string& name) {
    if (name.empty() || name.size() > 11) return INT64_MIN;
    char* end = nullptr;
    const long long v = std::strtoll(name.c_str(), &end, 10);
    if (*end != '\0' || v < INT32_MIN || v > INT32_MAX || std::to_string(v) != name) return INT64_MIN;
    return v;
}

inline uint16_t u16At(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace fuzzbuildart

inline void startBuildartTarget() {
    pipelineFolder();
    fuzzStartQuiet();
}

inline int runBuildartTarget(const uint8_t* data, size_t size) {
    using namespace fuzzbuildart;
    fuzzQuietRun();
    constexpr size_t kHead = 19;
    if (size < kHead) return 0;
    const uint8_t flags = data[0];
    const bool loose = flags & 1, second = flags & 2, twoPalettes = flags & 4;
    std::vector<uint8_t> bytes[2];
    const size_t left = size - kHead;
    const size_t cut = second ? std::min<size_t>(u16At(data + 1), left) : left;
    bytes[0].assign(data + kHead, data + kHead + cut);
    if (second) bytes[1].assign(data + kHead + cut, data + size);

    // The scratch resources: a GRP, or the files alone in a folder read as the working folder.
    const std::string folder = pipelineFolder() + "/buildart";
    std::vector<FixtureFile> files = {{buildArtFileName(0), bytes[0]}};
    if (second) files.push_back({buildArtFileName(1), bytes[1]});
    ResList directory;
    std::string previousFolder;
    if (loose) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        for (int n = 0; n < 2; ++n) fileDelete(folder + "/" + buildArtFileName(n));
        for (const FixtureFile& f : files)
            if (writeFixtureFile(folder + "/" + f.name, f.data) != 0) std::abort();
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd) == nullptr || ::chdir(folder.c_str()) != 0) std::abort();
        previousFolder = cwd;
        resScanFolder(directory, "");
    } else {
        const std::string path = pipelineFolder() + "/buildart.grp";
        if (writeFixtureFile(path, makeGrp(files)) != 0) std::abort();
        if (resAddArchive(directory, path) != 0) return fuzzFinding("the scratch GRP did not open");
    }

    TextureSet set;
    for (int i = 0; i < 8; ++i)
        textureSetAdd(set, std::to_string(int16_t(u16At(data + 3 + 2 * i))),
                      "palette.dat");
    // A copy: the name lives in the pool the call grows.
    if (twoPalettes) textureSetAdd(set, std::string(textureName(set, 0)), "other.pal");
    for (const char* name : {"info_player_start", "00", "+1", "-0", "01", " 2"})
        textureSetAdd(set, name, "palette.dat");
    const int result = loadBuildArt(directory, set);
    if (loose && ::chdir(previousFolder.c_str()) != 0) std::abort();
    resFree(directory);

    const ArtLayout art[2] = {layoutOf(bytes[0], true), layoutOf(bytes[1], second)};
    int64_t highestWanted = INT64_MIN;
    for (uint32_t i = 0; i < set.textures.size(); ++i)
        highestWanted = std::max(highestWanted, tileOf(textureName(set, i)));
    // The pass reads file 0, then file 1 only when file 0 is sound and some wanted tile lies
    // beyond it; a tile comes from file 0 when its range holds it, from file 1 when it lies
    // beyond file 0 (tiles below file 0 are passed over in file 0 already).
    const bool readsSecond = art[0].whole && art[1].present && highestWanted > art[0].last;
    for (uint32_t i = 0; i < set.textures.size(); ++i) {
        const Texture& t = set.textures[i];
        const int64_t tile = tileOf(textureName(set, i));
        if (t.pixels.size() != size_t(t.width) * t.height || (t.width == 0) != t.pixels.empty())
            return fuzzFinding("pixels that are not width x height");
        if (tile == INT64_MIN) {
            if (!t.pixels.empty()) return fuzzFinding("a name that is no tile number was filled");
            continue;
        }
        if (!t.pixels.empty()) {
            const bool fromSecond = readsSecond && tile > art[0].last && holds(art[1], tile);
            const int f = holds(art[0], tile) ? 0 : fromSecond ? 1 : -1;
            if (f < 0) return fuzzFinding("a texture filled from no file the pass reads");
            if (!equalsTile(t, art[f], bytes[f], tile))
                return fuzzFinding("a texture that is not its tile's bytes in column order");
        } else {
            for (int f = 0; f < (readsSecond ? 2 : 1); ++f) {
                if (!art[f].whole || !holds(art[f], tile) || (f == 1 && tile <= art[0].last))
                    continue;
                const size_t l = size_t(tile - art[f].first);
                if (art[f].widths[l] * art[f].heights[l] != 0)
                    return fuzzFinding("a wanted tile of a sound file was left unfilled");
                break;
            }
        }
    }
    // The result: -1 exactly when the pass met a broken file (a file broken only in its tiles
    // is left out of the check: whether the pass reaches them depends on the wanted tiles),
    // else 0. An empty file reads as missing.
    int expected = 2;  // unknown
    if (bytes[0].empty() || (art[0].whole && !readsSecond)) expected = 0;
    else if (!art[0].header) expected = -1;
    else if (readsSecond && bytes[1].empty()) expected = 0;
    else if (readsSecond) expected = !art[1].header ? -1 : art[1].whole ? 0 : 2;
    if (expected != 2 && result != expected)
        return fuzzFinding("a result that does not tell whether a file read was broken");
    freeTextureSet(set);
    return 0;
}
