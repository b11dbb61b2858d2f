#pragma once
// TextureSet: the textures the converted maps name, each paired with the palette of its game,
// decoded by the game family's picture reader into 8-bit palette indices and then written by one
// texture writer.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/stringlist.h"
#include "textures/palette.h"

struct Texture {
    std::vector<uint8_t> pixels;  // width * height palette indices, row 0 at the top; empty until read
    uint32_t width = 0;           // 0 until a reader fills the texture
    uint32_t height = 0;
    uint32_t nameRef = 0;         // the texture's name in the pool (byte offset)
    uint32_t paletteIndex = 0;    // index into palettes of the palette the pixels refer to
    uint8_t clearIndex = 255;     // the source's transparent index, for cut-out names ("{...")
};

// The largest texture written, on either side: the Quake I and Quake II engines (and the WAD3
// and TGA readers of their descendants) load nothing larger. A larger picture is left out with
// a warning, before its pixels are allocated.
constexpr uint32_t kMaxTextureSide = 1024;

struct TextureSet {
    std::vector<Texture> textures;  // in the order added
    std::vector<Palette> palettes;  // in the order added
    StringList pool;                // texture and palette names, each once (case-insensitive)
    uint32_t numTex = 0;
    int32_t numPal = 0;
    // When set, the readers hand each texture over here as soon as it is filled, and its pixels
    // are freed after the call (textureFilled): the extraction holds one picture at a time.
    void (*onFilled)(TextureSet& set, uint32_t index, void* context) = nullptr;
    void* onFilledContext = nullptr;
};

// Called by a reader once texture `index` holds its picture: hands it to onFilled, when set, and
// then frees its pixels (the texture is left empty, so no writer sees it again).
void textureFilled(TextureSet& set, uint32_t index);

// True when a picture of width × height fits kMaxTextureSide; otherwise warns ("%s is %ix%i,
// larger than the 1024 x 1024 the Quake engines load: left out") and returns false.
bool textureSizeAllowed(const std::string& name, int64_t width, int64_t height);

// Sizes the pixels of `texture` to width × height bytes of `fill`. False, with an error naming
// the texture, when the memory cannot be had; the texture is then left empty.
bool textureAllocate(Texture& texture, const std::string& name, uint32_t width, uint32_t height,
                     uint8_t fill);

// Registers the texture `textureName` with the palette `paletteName`; a pair already registered
// is not added again. The same texture name with another palette is a second texture.
void textureSetAdd(TextureSet& set, std::string_view textureName, std::string_view paletteName);

// The name of texture `index` ("" when out of range).
const char* textureName(const TextureSet& set, uint32_t index);

// Frees every texture's pixels, every palette and the pool; the counts become 0.
void freeTextureSet(TextureSet& set);

struct ResList;
struct TextureSizes;

// Fills `table` with the size of every texture the game's data defines, from the headers alone
// (no picture is decoded), for the resource mode `mode` (1 Doom and Hexen: the TEXTUREn
// definitions; 2 Build and Monolith: the tile sizes of the TILESnnn.ART headers, by tile number).
// Data that is missing leaves the table as it is.
void loadTextureSizes(ResList& directory, int mode, TextureSizes& table);

// Extracts the textures of `set` when a texture output flag (TGA, WAL, MIP, WAD2, WAD3) is set in
// the settings: loads every palette of the set and the destination palette (`destinationPalette`,
// empty for none) from the directory, decodes the pictures with the reader of `mode` (1 Doom and
// Hexen, 2 Build and Monolith, 3 Jedi) and writes each with the writer of the flag as soon as it
// is decoded, then frees it: files into the folder `outputPath`, or the archive `outputPath` +
// ".wad". The output keeps within the writers' size limit and run budget (texwriters.h); memory
// that cannot be had ends the extraction with an error, never the run. 0 = done or nothing to do,
// -1 = aborted before anything was written (a palette missing or not a palette, Doom texture
// definitions missing) or ended for want of memory.
int loadArt(ResList& directory, const std::string& outputPath, const std::string& destinationPalette,
            int mode, TextureSet& set);
