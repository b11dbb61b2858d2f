#pragma once
// Helpers of the texture tests: a temporary working folder whose files form the resource
// directory, and small texture sets.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/archives.h"
#include "fixtures/tempfolder.h"
#include "platform/files.h"
#include "resources/reslist.h"
#include "textures/textureset.h"

// A fresh working folder for one test; `scan` builds the directory from its files.
struct TexFolder {
    TempFolder dir;
    ScopedCwd cwd{dir.path};
    ResList list;

    ~TexFolder() { resFree(list); }

    void write(const std::string& name, const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(writeFixtureFile(name, bytes), 0) << name;
    }
    void scan() {
        resFree(list);
        resScanFolder(list, "");
    }
    std::vector<uint8_t> read(const std::string& name) const {
        std::vector<uint8_t> bytes;
        EXPECT_EQ(fileReadAll(name, bytes), 0) << name;
        return bytes;
    }
};

// The index of the texture `name` with the palette `palette`, or -1.
inline int findTexture(const TextureSet& set, const std::string& name,
                       const std::string& palette = "palette.dat") {
    for (uint32_t i = 0; i < set.numTex; ++i) {
        const Texture& t = set.textures[i];
        const char* p = listAtOffset(set.pool, static_cast<int>(set.palettes[t.paletteIndex].nameRef));
        if (textureName(set, i) == name && p != nullptr && p == palette) return static_cast<int>(i);
    }
    return -1;
}

// Fills texture `index` with width × height pixels from `pixels` (row-major).
inline void fillTexture(TextureSet& set, int index, uint32_t width, uint32_t height,
                        const std::vector<uint8_t>& pixels) {
    Texture& t = set.textures[static_cast<size_t>(index)];
    t.width = width;
    t.height = height;
    t.pixels = pixels;
}
