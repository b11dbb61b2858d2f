#include "textures/buildart.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

#include "support/log.h"
#include "support/memreader.h"
#include "support/texname.h"
#include "support/texsizes.h"

namespace {

// One wanted tile: its number and the texture it fills.
struct ArtTarget {
    int32_t tile = 0;
    uint32_t texture = 0;
};

// The tile number a texture name stands for: only the plain decimal form the Build bridge
// writes (no leading zeros, no "+", a "-" only before a non-zero number) counts.
bool tileNumber(const char* name, int32_t& tile) {
    const std::string_view text(name);
    if (text.empty()) return false;
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return false;
    char canonical[16];
    std::snprintf(canonical, sizeof canonical, "%d", static_cast<int>(value));
    if (text != canonical) return false;
    tile = value;
    return true;
}

// Tile (width × height bytes, column by column) into row-major pixels. False when its memory
// cannot be had (reported).
bool readTile(const uint8_t* bytes, uint32_t width, uint32_t height, const std::string& name,
              Texture& texture) {
    if (!textureAllocate(texture, name, width, height, 0)) return false;
    for (uint32_t x = 0; x < width; ++x)
        for (uint32_t y = 0; y < height; ++y)
            texture.pixels[static_cast<size_t>(y) * width + x] =
                bytes[static_cast<size_t>(x) * height + y];
    return true;
}

// Outcome of one tile file: go on with the next file, or end the pass with a result.
enum class FileStep { Next, Done, Invalid };

FileStep readArtFile(MemReader& file, TextureSet& set, const std::vector<ArtTarget>& targets,
                     size_t& next) {
    uint32_t version = 0;
    memGetU32(file, version);
    if (version != 1) {
        logPrint(-2, "%s is not version 1", file.name);
        return FileStep::Invalid;
    }
    int32_t tiles = 0, localStart = 0, localEnd = 0;
    memGetI32(file, tiles);  // not used: the range gives the count
    memGetI32(file, localStart);
    memGetI32(file, localEnd);
    logPrint(4, "localStart: %i", localStart);
    logPrint(4, "  localEnd: %i", localEnd);
    const int64_t count = static_cast<int64_t>(localEnd) - localStart + 1;
    // The three tables must fit in the file: a count beyond it is as invalid as one below 1.
    if (count < 1 || 16 + 8 * count > static_cast<int64_t>(file.size)) {
        logPrint(-2, "%s is not a valid ART file", file.name);
        return FileStep::Invalid;
    }
    const size_t n = static_cast<size_t>(count);
    std::vector<uint16_t> widths(n), heights(n);
    for (size_t l = 0; l < n; ++l) memGetU16(file, widths[l]);
    for (size_t l = 0; l < n; ++l) memGetU16(file, heights[l]);
    memSkip(file, static_cast<uint32_t>(4 * count));

    uint64_t at = file.cursor;
    for (size_t l = 0; l < n && next < targets.size(); ++l) {
        const int64_t tile = static_cast<int64_t>(localStart) + static_cast<int64_t>(l);
        const uint64_t bytes = static_cast<uint64_t>(widths[l]) * heights[l];
        if (at + bytes > file.size) {
            logPrint(-2, "%s is not a valid ART file", file.name);
            return FileStep::Invalid;
        }
        // Wanted numbers below this tile are held by no file read in this pass: skip them.
        while (next < targets.size() && targets[next].tile < tile) ++next;
        for (; next < targets.size() && targets[next].tile == tile; ++next) {
            const uint32_t index = targets[next].texture;
            if (bytes != 0 && textureSizeAllowed(textureName(set, index), widths[l], heights[l]) &&
                readTile(file.data.data() + at, widths[l], heights[l], textureName(set, index),
                         set.textures[index]))
                textureFilled(set, index);
        }
        at += bytes;
    }
    return next < targets.size() ? FileStep::Next : FileStep::Done;
}

} // namespace

std::string buildArtFileName(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "TILES%03d.ART", number);
    return name;
}

int loadBuildArt(ResList& directory, TextureSet& set) {
    logPrint(4, "[[loadBuildArt]]");
    int result = 0;
    if (set.numTex == 0 || set.textures.empty()) {
        result = -1;
    } else {
        std::vector<ArtTarget> targets;
        for (uint32_t i = 0; i < set.textures.size(); ++i) {
            int32_t tile = 0;
            // A cut-out mask names its tile behind a "{" (index 255 is Build's transparent one),
            // a Quake I sky behind "sky".
            const std::string name(sourcePictureName(textureName(set, i), true));
            if (tileNumber(name.c_str(), tile)) targets.push_back({tile, i});
        }
        std::sort(targets.begin(), targets.end(), [](const ArtTarget& a, const ArtTarget& b) {
            return a.tile != b.tile ? a.tile < b.tile : a.texture < b.texture;
        });
        size_t next = 0;
        MemReader file;
        for (int n = 0; next < targets.size(); ++n) {
            const std::string name = buildArtFileName(n);
            logPrint(3, "Loading %s", name);
            if (resReadLump(directory, name, file) != 0) break;  // reported by the directory
            const FileStep step = readArtFile(file, set, targets, next);
            memFree(file);
            if (step == FileStep::Invalid) result = -1;
            if (step != FileStep::Next) break;
        }
    }
    logPrint(4, "//");
    return result;
}

void loadBuildTileSizes(ResList& directory, TextureSizes& table) {
    MemReader file;
    for (int n = 0;; ++n) {
        const std::string name = buildArtFileName(n);
        if (!resExists(directory, name) || resReadLump(directory, name, file) != 0) break;
        uint32_t version = 0;
        int32_t tiles = 0, localStart = 0, localEnd = 0;
        memGetU32(file, version);
        memGetI32(file, tiles);
        memGetI32(file, localStart);
        memGetI32(file, localEnd);
        const int64_t count = static_cast<int64_t>(localEnd) - localStart + 1;
        if (version != 1 || count < 1 || 16 + 8 * count > static_cast<int64_t>(file.size)) {
            memFree(file);
            break;
        }
        std::vector<uint16_t> widths(static_cast<size_t>(count)), heights(widths.size());
        for (uint16_t& w : widths) memGetU16(file, w);
        for (uint16_t& h : heights) memGetU16(file, h);
        for (size_t l = 0; l < widths.size(); ++l)
            textureSizeSet(table, std::to_string(static_cast<int64_t>(localStart) + int64_t(l)),
                           widths[l], heights[l]);
        memFree(file);
    }
}
