#include "textures/textureset.h"

void textureSetAdd(TextureSet& set, std::string_view textureName, std::string_view paletteName) {
    if (!set.pool.indexed && set.pool.count == 0) set.pool.indexed = true;
    const int texRef = listFind(set.pool, textureName);
    const int palRef = listFind(set.pool, paletteName);
    int palIndex = -1;
    if (palRef >= 0) {
        for (int32_t i = 0; i < set.numPal; ++i)
            if (set.palettes[static_cast<size_t>(i)].nameRef == static_cast<uint32_t>(palRef)) {
                palIndex = i;
                break;
            }
    }
    if (texRef >= 0 && palIndex >= 0) {
        for (const Texture& t : set.textures)
            if (t.nameRef == static_cast<uint32_t>(texRef) &&
                t.paletteIndex == static_cast<uint32_t>(palIndex))
                return;
    }
    if (palIndex < 0) {
        Palette palette;
        palette.nameRef = static_cast<uint32_t>(listAdd(set.pool, paletteName));
        set.palettes.push_back(std::move(palette));
        palIndex = set.numPal++;
    }
    Texture texture;
    texture.nameRef = static_cast<uint32_t>(listAdd(set.pool, textureName));
    texture.paletteIndex = static_cast<uint32_t>(palIndex);
    set.textures.push_back(std::move(texture));
    ++set.numTex;
}

const char* textureName(const TextureSet& set, uint32_t index) {
    if (index >= set.numTex) return "";
    const char* name = listAtOffset(set.pool, static_cast<int>(set.textures[index].nameRef));
    return name ? name : "";
}

void freeTextureSet(TextureSet& set) {
    set.textures.clear();
    set.textures.shrink_to_fit();
    for (Palette& p : set.palettes) freePalette(p);
    set.palettes.clear();
    set.palettes.shrink_to_fit();
    listClear(set.pool);
    set.numTex = 0;
    set.numPal = 0;
}
