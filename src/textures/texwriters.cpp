#include "textures/texwriters.h"

#include <algorithm>
#include <limits>
#include <new>

#include "support/prompts.h"
#include "support/settings.h"
#include "platform/files.h"
#include "support/log.h"
#include "support/texname.h"

namespace {

void putU8(std::string& out, uint32_t v) { out.push_back(static_cast<char>(v & 0xFF)); }
void putU16(std::string& out, uint32_t v) {
    putU8(out, v);
    putU8(out, v >> 8);
}
void putU32(std::string& out, uint32_t v) {
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

// A name field of `width` bytes: at most width - 1 characters, then zeros.
void putName(std::string& out, const std::string& name, size_t width) {
    const size_t length = name.size() < width ? name.size() : width - 1;
    out.append(name, 0, length);
    out.append(width - length, '\0');
}

// The 40-byte header of a MIP file or WAD entry, then the mip data.
void appendMip(std::string& out, const std::string& name, const MipTex& mip) {
    putName(out, name, kMipNameField);
    putU32(out, mip.width);
    putU32(out, mip.height);
    for (uint32_t offset : mip.offsets) putU32(out, offset + 40);
    out.append(reinterpret_cast<const char*>(mip.data.data()), mip.data.size());
}

// folder + "/" + file; a file alone for an empty folder (never the root).
std::string pathIn(const std::string& folder, const std::string& file) {
    return folder.empty() ? file : folder + "/" + file;
}

// Writes a whole file as the map writer does: after confirmReplace, through a temporary file;
// failures are reported. False when nothing was written.
bool writeWhole(const std::string& path, const std::string& bytes) {
    logPrint(2, "Writing %s...", path);
    const int status = fileWriteAtomic(path, bytes);
    if (status == -1) {
        logPrint(-2, "Can't open %s (write)", path);
    } else if (status != 0) {
        logPrint(-2, "Can't write %s", path);
    }
    return status == 0;
}

// The output name of the texture `name`, noted when it differs from the name (apart from the cut
// extension).
std::string outputNameFor(const std::string& name, const char* extension) {
    const std::string out = textureOutputName(name);
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    if (out != stem) logPrint(0, "Texture %s written as %s", name, out + extension);
    return out;
}

// Bytes of the four mip levels of a width × height picture, once grown to multiples of 16.
uint64_t mipBytes(uint32_t width, uint32_t height) {
    const uint64_t a = (uint64_t{width} + 15) / 16 * 16 * ((uint64_t{height} + 15) / 16 * 16);
    return a + a / 4 + a / 16 + a / 64;
}

// True when `bytes` more stay within the budget; otherwise the first texture refused warns once.
bool withinBudget(TextureOutput& output, const std::string& name, uint64_t bytes) {
    if (!output.full && output.written + bytes <= output.budget) return true;
    if (!output.full)
        logPrint(-3, "Texture output reached its budget of %i MB: %s and the textures after it "
                     "left out", output.budget >> 20, name);
    output.full = true;
    ++output.leftOut;
    return false;
}

void putFile(TextureOutput& output, TextureSet& set, uint32_t index) {
    RgbImage image;
    if (makeRgbImage(set, index, image) != 0) return;
    const bool tga = output.format == TextureFormat::Tga;
    const char* extension = tga ? ".tga" : output.format == TextureFormat::Wal ? ".wal" : ".mip";
    const uint64_t bytes = tga ? 18 + uint64_t{4} * image.width * image.height
                               : (output.format == TextureFormat::Wal ? 100 : 40) +
                                     mipBytes(image.width, image.height);
    if (!withinBudget(output, image.name, bytes)) return;
    const std::string name = outputNameFor(image.name, extension);
    const std::string path = pathIn(output.path, name + extension);
    makePath(output.path);
    if (confirmReplace(path, gSettings.flags, FlagReplace) == 0) return;
    if (tga) {
        if (writeWhole(path, tgaFileBytes(image))) output.written += bytes;
        return;
    }
    MipTex mip;
    const bool wal = output.format == TextureFormat::Wal;
    if (buildMipTex(image, *output.destination, mip, wal ? kAllEntries : kQuake1Entries) != 0) return;
    image = RgbImage{};  // the mips hold the picture now
    if (writeWhole(path, wal ? walFileBytes(name, mip) : mipFileBytes(name, mip))) output.written += bytes;
}

void putEntry(TextureOutput& output, TextureSet& set, uint32_t index) {
    RgbImage image;
    if (makeRgbImage(set, index, image) != 0) return;
    const bool wad2 = output.format == TextureFormat::Wad2;
    const uint64_t entrySize = 40 + mipBytes(image.width, image.height) + (wad2 ? 0 : 772);
    // Offsets and sizes are 32-bit: an entry that would end beyond them (with the directory
    // after it) is left out.
    if (output.archive.size + entrySize + 32 * (output.entries.size() + 1) >
        std::numeric_limits<uint32_t>::max()) {
        logPrint(-3, "%s left out of %s: the file would exceed 4 GiB", image.name, output.path);
        return;
    }
    if (!withinBudget(output, image.name, entrySize + 32)) return;
    Palette& palette = wad2 ? *output.destination : set.palettes[set.textures[index].paletteIndex];
    MipTex mip;
    if (buildMipTex(image, palette, mip, wad2 ? kQuake1Entries : kAllEntries) != 0) return;
    const std::string name = outputNameFor(image.name, "");
    image = RgbImage{};
    std::string out;
    out.reserve(static_cast<size_t>(entrySize));
    appendMip(out, name, mip);
    if (!wad2) {
        putU16(out, 256);
        for (size_t c = 0; c < 256; ++c) {
            const uint32_t colour = palette.colours[c];
            putU8(out, colour >> 16);
            putU8(out, colour >> 8);
            putU8(out, colour);
        }
        putU16(out, 0);
    }
    output.entries.push_back({static_cast<uint32_t>(output.archive.size),
                              static_cast<uint32_t>(out.size()), name});
    fileStreamAppend(output.archive, out);
    output.written += entrySize + 32;
}

} // namespace

std::string textureFileName(const std::string& textureName) {
    return textureOutputName(textureName);
}

int makeRgbImage(const TextureSet& set, uint32_t index, RgbImage& image) {
    image = RgbImage{};
    if (index >= set.textures.size() || index >= set.numTex) return -1;
    const Texture& texture = set.textures[index];
    if (texture.width == 0 || texture.height == 0) return -1;
    const size_t count = static_cast<size_t>(texture.width) * texture.height;
    if (texture.pixels.size() < count) return -1;
    if (texture.paletteIndex >= set.palettes.size() ||
        static_cast<int64_t>(texture.paletteIndex) >= set.numPal)
        return -1;
    const std::vector<uint32_t>& colours = set.palettes[texture.paletteIndex].colours;
    if (colours.size() < 256) return -1;
    image.width = texture.width;
    image.height = texture.height;
    image.name = textureName(set, index);
    image.pixels.resize(count);
    for (size_t i = 0; i < count; ++i) image.pixels[i] = colours[texture.pixels[i]];
    if (image.name[0] == '{')
        for (size_t i = 0; i < count; ++i)
            if (texture.pixels[i] == texture.clearIndex) image.pixels[i] &= 0x00FFFFFFu;
    return 0;
}

int buildMipTex(RgbImage& image, Palette& palette, MipTex& mip, uint32_t entries) {
    mip = MipTex{};
    if (image.width == 0 || image.height == 0 ||
        image.pixels.size() < static_cast<size_t>(image.width) * image.height)
        return -1;
    if (palette.colours.empty()) return -1;
    // Only a dimension that is not a multiple of 16 grows: a whole one would get a black band
    // that breaks the texture's tiling.
    const uint64_t width = image.width % 16 ? image.width - image.width % 16 + 16 : image.width;
    const uint64_t height = image.height % 16 ? image.height - image.height % 16 + 16 : image.height;
    const uint64_t area = width * height;
    if (width > std::numeric_limits<uint32_t>::max() ||
        area + area / 4 + area / 16 + area / 64 > std::numeric_limits<uint32_t>::max() / 2)
        return -1;
    if (width != image.width || height != image.height) {
        logPrint(0, "Resizing canvas for %s", image.name);
        std::vector<uint32_t> canvas(area, 0);
        for (uint32_t y = 0; y < image.height; ++y)
            for (uint32_t x = 0; x < image.width; ++x)
                canvas[y * width + x] = image.pixels[static_cast<size_t>(y) * image.width + x];
        image.pixels.swap(canvas);
        image.width = static_cast<uint32_t>(width);
        image.height = static_cast<uint32_t>(height);
    }
    const uint32_t a = static_cast<uint32_t>(area);
    mip.width = image.width;
    mip.height = image.height;
    mip.size = a + a / 4 + a / 16 + a / 64;
    mip.offsets[0] = 0;
    mip.offsets[1] = a;
    mip.offsets[2] = a + a / 4;
    mip.offsets[3] = a + a / 4 + a / 16;
    mip.data.reserve(mip.size);
    // A cut-out keeps index 255 for its transparent texels alone.
    const bool cutOut = !image.name.empty() && image.name[0] == '{';
    const uint32_t opaqueEntries = cutOut ? std::min(entries, 255u) : entries;
    for (uint32_t s = 1; s <= 8; s *= 2) {
        const uint32_t blockArea = s * s;
        for (uint32_t y = 0; y < mip.height / s; ++y)
            for (uint32_t x = 0; x < mip.width / s; ++x) {
                uint32_t r = 0, g = 0, b = 0, opaque = 0;
                for (uint32_t dy = 0; dy < s; ++dy) {
                    const size_t row = static_cast<size_t>(y * s + dy) * mip.width;
                    for (uint32_t dx = 0; dx < s; ++dx) {
                        const uint32_t c = image.pixels[row + x * s + dx];
                        if (cutOut && (c >> 24) == 0) continue;
                        r += (c >> 16) & 0xFF;
                        g += (c >> 8) & 0xFF;
                        b += c & 0xFF;
                        ++opaque;
                    }
                }
                if (cutOut && 2 * opaque <= blockArea) {
                    mip.data.push_back(255);
                    continue;
                }
                mip.data.push_back(nearestColor(palette, static_cast<uint8_t>(r / opaque),
                                                static_cast<uint8_t>(g / opaque),
                                                static_cast<uint8_t>(b / opaque), opaqueEntries));
            }
    }
    return 0;
}

std::string tgaFileBytes(const RgbImage& image) {
    std::string out;
    out.reserve(18 + static_cast<size_t>(4) * image.pixels.size());
    putU8(out, 0);   // no image ID
    putU8(out, 0);   // no colour map
    putU8(out, 2);   // uncompressed true colour
    putU16(out, 0);  // colour map first entry, length, entry size
    putU16(out, 0);
    putU8(out, 0);
    putU16(out, 0);  // origin
    putU16(out, 0);
    putU16(out, image.width);
    putU16(out, image.height);
    putU8(out, 32);
    putU8(out, 0);   // descriptor 0: rows run from the bottom up
    for (uint32_t y = image.height; y-- > 0;)
        for (uint32_t x = 0; x < image.width; ++x) {
            const uint32_t c = image.pixels[static_cast<size_t>(y) * image.width + x];
            putU8(out, c);
            putU8(out, c >> 8);
            putU8(out, c >> 16);
            putU8(out, c >> 24);
        }
    return out;
}

std::string walFileBytes(const std::string& name, const MipTex& mip) {
    std::string out;
    out.reserve(100 + mip.data.size());
    putName(out, name, kWalNameField);
    putU32(out, mip.width);
    putU32(out, mip.height);
    for (uint32_t offset : mip.offsets) putU32(out, offset + 100);
    out.append(32, '\0');  // next animation frame: none
    putU32(out, 0);        // flags
    putU32(out, 0);        // contents
    putU32(out, 0);        // value
    out.append(reinterpret_cast<const char*>(mip.data.data()), mip.data.size());
    return out;
}

std::string mipFileBytes(const std::string& name, const MipTex& mip) {
    std::string out;
    out.reserve(40 + mip.data.size());
    appendMip(out, name, mip);
    return out;
}

void textureOutputBegin(TextureOutput& output, TextureFormat format, const std::string& path,
                        Palette& destination) {
    output = TextureOutput{};
    output.format = format;
    output.path = path;
    output.destination = &destination;
    if (format != TextureFormat::Wad2 && format != TextureFormat::Wad3) {
        output.active = true;
        return;
    }
    if (confirmReplace(path, gSettings.flags, FlagReplace) == 0) return;
    logPrint(2, "Writing %s...", path);
    if (fileStreamOpen(output.archive, path) != 0) {
        logPrint(-2, "Can't open %s (write)", path);
        return;
    }
    std::string header = format == TextureFormat::Wad2 ? "WAD2" : "WAD3";
    putU32(header, 0);  // the count and the directory's offset, set at the end
    putU32(header, 0);
    fileStreamAppend(output.archive, header);
    output.active = true;
}

void textureOutputPut(TextureOutput& output, TextureSet& set, uint32_t index) {
    if (!output.active || index >= set.numTex || index >= set.textures.size()) return;
    const Texture& texture = set.textures[index];
    if (texture.width == 0 || texture.height == 0) return;
    if (!textureSizeAllowed(textureName(set, index), texture.width, texture.height)) return;
    try {
        if (output.format == TextureFormat::Wad2 || output.format == TextureFormat::Wad3) {
            putEntry(output, set, index);
        } else {
            putFile(output, set, index);
        }
    } catch (const std::bad_alloc&) {
        logPrint(-2, "Out of memory writing %s: left out", textureName(set, index));
    }
}

void textureOutputEnd(TextureOutput& output) {
    if (output.leftOut != 0)
        logPrint(0, "%i texture(s) left out by the output budget", output.leftOut);
    if (!output.active || (output.format != TextureFormat::Wad2 && output.format != TextureFormat::Wad3)) {
        output.active = false;
        return;
    }
    output.active = false;
    const uint64_t directory = output.archive.size;
    std::string out;
    for (const TextureOutput::Entry& e : output.entries) {
        putU32(out, e.offset);
        putU32(out, e.size);  // on disk
        putU32(out, e.size);  // uncompressed
        putU8(out, output.format == TextureFormat::Wad2 ? 0x44 : 0x43);
        putU8(out, 0);        // no compression
        putU16(out, 0);
        putName(out, e.name, kMipNameField);
    }
    fileStreamAppend(output.archive, out);
    std::string header;
    putU32(header, static_cast<uint32_t>(output.entries.size()));
    putU32(header, static_cast<uint32_t>(directory));
    fileStreamPatch(output.archive, 4, header);
    const int status = fileStreamCommit(output.archive);
    if (status == -1) {
        logPrint(-2, "Can't open %s (write)", output.path);
    } else if (status != 0) {
        logPrint(-2, "Can't write %s", output.path);
    }
}

void textureOutputAbort(TextureOutput& output) {
    if (output.active && (output.format == TextureFormat::Wad2 || output.format == TextureFormat::Wad3))
        fileStreamAbort(output.archive);
    output.active = false;
}

namespace {

void writeAll(TextureOutput& output, TextureSet& set) {
    for (uint32_t i = 0; i < set.numTex && i < set.textures.size(); ++i)
        textureOutputPut(output, set, i);
    textureOutputEnd(output);
}

} // namespace

void writeTga(const std::string& folder, TextureSet& set) {
    TextureOutput output;
    Palette none;
    textureOutputBegin(output, TextureFormat::Tga, folder, none);
    writeAll(output, set);
}

void writeWalMip(const std::string& folder, TextureSet& set, Palette& destination,
                 MipFileKind kind) {
    TextureOutput output;
    textureOutputBegin(output, kind == MipFileKind::Wal ? TextureFormat::Wal : TextureFormat::Mip,
                       folder, destination);
    writeAll(output, set);
}

void writeWad(const std::string& path, TextureSet& set, Palette& destination, WadKind kind) {
    TextureOutput output;
    textureOutputBegin(output, kind == WadKind::Wad2 ? TextureFormat::Wad2 : TextureFormat::Wad3,
                       path, destination);
    writeAll(output, set);
}
