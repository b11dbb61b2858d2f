#pragma once
// Texture file writers: TGA pictures (32-bit true colour), Quake II WAL files, Quake MIP files,
// and one WAD2 (Quake) or WAD3 (Half-Life) texture archive. The Quake-family forms hold four mip
// levels of palette indices, built by one mip builder that first enlarges the canvas to multiples
// of 16. Every file is written whole through a temporary file renamed into place.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"
#include "textures/palette.h"
#include "textures/textureset.h"

// A texture expanded to colours 0xFF000000 + red × 65536 + green × 256 + blue, row 0 at the top.
struct RgbImage {
    std::vector<uint32_t> pixels;
    uint32_t width = 0;
    uint32_t height = 0;
    std::string name;  // the texture's name
};

// The four mip levels of one texture, back to back.
struct MipTex {
    uint32_t width = 0;   // of level 0, a multiple of 16
    uint32_t height = 0;
    std::vector<uint8_t> data;
    uint32_t size = 0;    // a + a / 4 + a / 16 + a / 64, a = width × height
    uint32_t offsets[4] = {0, 0, 0, 0};
};

enum class MipFileKind { Wal, Mip };
enum class WadKind { Wad2, Wad3 };

// Header field widths of the names: longer names are cut, keeping the terminating zero.
constexpr size_t kMipNameField = 16;  // MIP files and WAD entries
constexpr size_t kWalNameField = 32;

// The file name part of a texture, which is also the name in the map and in every header and
// archive entry: textureOutputName (support/texname.h), so a name from game data never reaches
// outside the output folder and the compilers find the texture under the map's name.
std::string textureFileName(const std::string& textureName);

// Texture `index` of the set as colours through its own palette. A cut-out texture (its name
// starts with "{") has its transparent pixels (the texture's clearIndex) with alpha 0, every
// other colour has alpha 255. 0, or -1 when the index is outside the set, the texture is empty,
// or its palette is missing or has no colours.
int makeRgbImage(const TextureSet& set, uint32_t index, RgbImage& image);

// Enlarges a dimension that is not a multiple of 16 to the next one ("Resizing canvas for %s";
// added texels black, old pixels at the top left), then fills the four levels, each texel the
// block average of its colours mapped to the nearest of the palette's first `entries` colours
// (kQuake1Entries for WAD2 and MIP, which leave out the fullbright range). A cut-out image (its
// name starts with "{") writes its transparent texels, and a texel whose block is mostly
// transparent, as index 255, the engines' transparent colour, and its other texels from the
// entries below 255 (added texels are transparent there). 0, or -1 when the
// image has no pixels, the palette has no colours, or the data would not fit the formats' 32-bit
// sizes.
int buildMipTex(RgbImage& image, Palette& palette, MipTex& mip, uint32_t entries = kAllEntries);

// The texture output of a run: the total bytes of texture files or archive entries written stay
// within this budget; the texture that would pass it and every one after it are left out, with
// one warning.
constexpr uint64_t kTextureOutputBudget = uint64_t{256} << 20;

enum class TextureFormat { Tga, Wal, Mip, Wad2, Wad3 };

// One writer, fed one texture at a time. Files: folder + "/" + file name + ".tga", ".wal" or
// ".mip", the folder created; an existing file is replaced only as confirmReplace allows. An
// archive: one WAD2 (mips against the destination palette, entries 0-223) or WAD3 (mips against
// each texture's own palette, which the entry carries) at `path` (".wad" included), streamed
// through a temporary file and renamed into place at the end.
struct TextureOutput {
    TextureFormat format = TextureFormat::Tga;
    std::string path;                // the folder, or the archive's file
    Palette* destination = nullptr;  // WAL, MIP and WAD2
    bool active = false;             // begun and not refused
    uint64_t budget = kTextureOutputBudget;
    uint64_t written = 0;            // bytes of files or entries written
    bool full = false;               // the budget was reached
    uint32_t leftOut = 0;            // textures left out by the budget
    struct Entry {
        uint32_t offset, size;
        std::string name;
    };
    std::vector<Entry> entries;      // the archive's
    FileStream archive;
};

// Starts the output (an archive: asks confirmReplace and opens it, "Can't open %s (write)" when it
// cannot be created).
void textureOutputBegin(TextureOutput& output, TextureFormat format, const std::string& path,
                        Palette& destination);
// Writes texture `index` of the set, when filled, within kMaxTextureSide and the budget. Memory
// that cannot be had for it is reported as an error for that texture.
void textureOutputPut(TextureOutput& output, TextureSet& set, uint32_t index);
// Finishes: an archive gets its directory and is renamed into place; the textures the budget
// left out are counted ("%i texture(s) left out by the output budget").
void textureOutputEnd(TextureOutput& output);
// Drops an unfinished archive (nothing is left under its name); files written stay.
void textureOutputAbort(TextureOutput& output);

// Every filled texture of the set through one output, in set order.
void writeTga(const std::string& folder, TextureSet& set);
void writeWalMip(const std::string& folder, TextureSet& set, Palette& destination,
                 MipFileKind kind);
void writeWad(const std::string& path, TextureSet& set, Palette& destination, WadKind kind);

// The bytes of the files, for the writers above and for tests.
std::string tgaFileBytes(const RgbImage& image);
std::string walFileBytes(const std::string& name, const MipTex& mip);
std::string mipFileBytes(const std::string& name, const MipTex& mip);
