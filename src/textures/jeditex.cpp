#include "textures/jeditex.h"

#include <algorithm>
#include <string>

#include "support/log.h"
#include "support/memreader.h"
#include "support/texname.h"
#include "support/texsizes.h"

namespace {

constexpr uint32_t kSignature = 0x1E204D42;  // "BM", 0x20, 0x1E
constexpr uint32_t kHeaderSize = 32;
constexpr uint32_t kMultipleTable = 34;      // the first picture's position is relative to it
constexpr uint32_t kSubHeaderSize = 28;
constexpr int16_t kMultipleMark = -2;        // a multiple BM's second width      // a multiple BM's picture: width, height, 24 unused
// The largest picture decoded (16 Mi pixels, e.g. 4096 x 4096): run-length data of a few bytes
// must not make the reader allocate gigabytes.
constexpr int64_t kMaxPixels = int64_t{1} << 24;

// Where a BM's picture lies and how it is stored.
struct BmLayout {
    int32_t width = 0;
    int32_t height = 0;
    int32_t compression = 0;
    uint64_t dataStart = kHeaderSize;
    uint64_t dataSize = 0;  // compressed: the column data before the offset table
};

// Reads the header (and, for a multiple BM, its first picture's header). 0, or -1 after the
// error message.
int readLayout(const MemReader& bm, const std::string& name, BmLayout& layout) {
    const uint32_t size = memHeldSize(bm);
    if (size < 4 || static_cast<uint32_t>(memI32At(bm, 0)) != kSignature) {
        logPrint(-2, "%s is not a BM file", name);
        return -1;
    }
    if (size < kHeaderSize) {
        logPrint(-2, "%s is truncated: %i bytes, a BM header takes 32", name, size);
        return -1;
    }
    layout.width = memI16At(bm, 4);
    layout.height = memI16At(bm, 6);
    // A multiple BM has width 1, its file size less the header as height and -2 in place of
    // the second width. A picture one pixel wide (1 x 1 included) has its own width there, so
    // the mark, not the sizes, tells the two apart; the height of a multiple BM above 32 KiB no
    // longer fits its 16 bits anyway.
    if (layout.width == 1 && layout.height != 1 && memI16At(bm, 8) == kMultipleMark) {
        const int16_t count = memI16At(bm, 10);
        const int64_t first = int64_t{kMultipleTable} + (size >= 38 ? memI32At(bm, 34) : 0);
        if (size < 38 || first < 0 || first + 4 > size) {
            logPrint(-2, "%s: its first picture lies outside the file", name);
            return -1;
        }
        layout.width = memI16At(bm, static_cast<uint64_t>(first));
        layout.height = memI16At(bm, static_cast<uint64_t>(first) + 2);
        layout.dataStart = static_cast<uint64_t>(first) + kSubHeaderSize;
        layout.compression = 0;
        logPrint(4, "%s contains %i textures of %ix%i", name, count, layout.width, layout.height);
    } else {
        layout.compression = memI16At(bm, 14);
        const int32_t dataSize = memI32At(bm, 16);
        logPrint(4, "%s is %ix%i (RLE: %i)", name, layout.width, layout.height,
                 layout.compression);
        if (layout.compression != 0 && dataSize < 0) {
            logPrint(-2, "%s: its data size %i is negative", name, dataSize);
            return -1;
        }
        layout.dataSize = static_cast<uint64_t>(std::max(dataSize, 0));
    }
    if (layout.compression < 0 || layout.compression > 2) {
        logPrint(-2, "%s: expected a compression type of 0, 1 or 2, found %i", name,
                 layout.compression);
        return -1;
    }
    if (layout.width <= 0 || layout.height <= 0) {
        logPrint(-2, "%s is %ix%i", name, layout.width, layout.height);
        return -1;
    }
    if (int64_t{layout.width} * layout.height > kMaxPixels) {
        logPrint(-2, "%s is %ix%i, more than %i pixels", name, layout.width, layout.height,
                 kMaxPixels);
        return -1;
    }
    return 0;
}

// Decodes the columns into `texture` (already sized and zero-filled). 0, or -1 after the error
// message when the data runs past the end of the file.
int readColumns(const MemReader& bm, const std::string& name, const BmLayout& layout,
                Texture& texture) {
    const uint64_t size = memHeldSize(bm);
    const uint32_t w = static_cast<uint32_t>(layout.width);
    const uint32_t h = static_cast<uint32_t>(layout.height);
    // Pixel j of a column (bottom first) goes to row h - 1 - j.
    auto put = [&](uint32_t x, uint32_t j, uint8_t value) {
        texture.pixels[size_t{h - 1 - j} * w + x] = value;
    };
    if (layout.compression == 0) {
        if (layout.dataStart + uint64_t{w} * h > size) {
            logPrint(-2, "%s is truncated: its columns reach past the end of the file", name);
            return -1;
        }
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* column = bm.data.data() + layout.dataStart + uint64_t{x} * h;
            for (uint32_t j = 0; j < h; ++j) put(x, j, column[j]);
        }
        return 0;
    }
    const uint64_t table = kHeaderSize + layout.dataSize;
    if (table + 4 * uint64_t{w} > size) {
        logPrint(-2, "%s is truncated: its column table reaches past the end of the file", name);
        return -1;
    }
    // Runs that cover pixels take at most one per row; the bound keeps columns of empty runs
    // from costing more than the picture's size.
    const uint32_t maxRuns = 2 * h + 2;
    for (uint32_t x = 0; x < w; ++x) {
        uint64_t at = kHeaderSize + static_cast<uint64_t>(static_cast<uint32_t>(
                                        memI32At(bm, table + 4 * uint64_t{x})));
        uint32_t y = 0, runs = 0;
        while (y < h) {
            if (at >= size) {
                logPrint(-2, "%s is truncated: column %i runs past the end of the file", name, x);
                return -1;
            }
            if (++runs > maxRuns) {
                logPrint(-2, "%s: column %i holds more runs than the picture has rows", name, x);
                return -1;
            }
            const uint8_t control = bm.data[at++];
            if (control < 128) {
                if (at + control > size) {
                    logPrint(-2, "%s is truncated: column %i runs past the end of the file",
                             name, x);
                    return -1;
                }
                for (uint32_t j = 0; j < control && y + j < h; ++j) put(x, y + j, bm.data[at + j]);
                at += control;
                y += control;
            } else {
                const uint32_t length = control - 128u;
                uint8_t value = 0;  // compression 2: a transparent run
                if (layout.compression == 1) {
                    if (at >= size) {
                        logPrint(-2, "%s is truncated: column %i runs past the end of the file",
                                 name, x);
                        return -1;
                    }
                    value = bm.data[at++];
                }
                for (uint32_t j = 0; j < length && y + j < h; ++j) put(x, y + j, value);
                y += length;
            }
        }
    }
    return 0;
}

}  // namespace

int loadJediArt(ResList& directory, TextureSet& set) {
    logPrint(4, "[[loadJediArt]]");
    MemReader bm;
    for (uint32_t t = 0; t < set.numTex && t < set.textures.size(); ++t) {
        const std::string stored = textureName(set, t);
        if (stored.empty()) continue;
        // A cut-out mask names its BM behind a "{", a Quake I sky behind "sky" unless the BM's
        // own name starts so.
        std::string name = toLower(stored) + ".bm";
        if (!resExists(directory, name)) name = toLower(std::string(sourcePictureName(stored, true))) + ".bm";
        if (resReadLump(directory, name, bm) != 0) continue;
        logPrint(4, "Loading %s...", name);
        Texture& texture = set.textures[t];
        texture.clearIndex = 0;  // the transparent colour of BM pictures
        BmLayout layout;
        if (readLayout(bm, name, layout) != 0) {
            logPrint(4, "//");
            return -1;
        }
        // Checked before the picture is allocated: run-length data of a few bytes may expand to
        // any size. Such a picture is left out and the pass goes on.
        if (!textureSizeAllowed(name, layout.width, layout.height) ||
            !textureAllocate(texture, name, static_cast<uint32_t>(layout.width),
                             static_cast<uint32_t>(layout.height), 0)) {
            memFree(bm);
            continue;
        }
        if (readColumns(bm, name, layout, texture) != 0) {
            // A picture decoded in part is not kept.
            std::vector<uint8_t>().swap(texture.pixels);
            texture.width = 0;
            texture.height = 0;
            logPrint(4, "//");
            return -1;
        }
        memFree(bm);
        textureFilled(set, t);
    }
    logPrint(4, "//");
    return 0;
}

void loadJediTextureSizes(ResList& directory, TextureSizes& table) {
    MemReader bm;
    for (const ResEntry& e : directory.entries) {
        const char* stored = listAtOffset(directory.pool, static_cast<int>(e.nameRef));
        if (!stored) continue;
        const std::string name = toLower(stored);
        if (name.size() < 4 || name.compare(name.size() - 3, 3, ".bm") != 0) continue;
        if (resReadLump(directory, name, bm) != 0) continue;
        // The header alone, read without a word: a picture no level uses may be broken.
        const uint32_t size = memHeldSize(bm);
        int32_t width = 0, height = 0;
        if (size >= kHeaderSize && static_cast<uint32_t>(memI32At(bm, 0)) == kSignature) {
            width = memI16At(bm, 4);
            height = memI16At(bm, 6);
            if (width == 1 && height != 1 && memI16At(bm, 8) == -2 && size >= 38) {
                const int64_t first = int64_t{kMultipleTable} + memI32At(bm, 34);
                width = height = 0;
                if (first >= 0 && first + 4 <= size) {
                    width = memI16At(bm, static_cast<uint64_t>(first));
                    height = memI16At(bm, static_cast<uint64_t>(first) + 2);
                }
            }
        }
        if (width > 0 && height > 0)
            textureSizeSet(table, name.substr(0, name.size() - 3), uint32_t(width), uint32_t(height));
        memFree(bm);
    }
}
