#pragma once
// Palette: 256 colours of 8 bits per component, loaded from any game's palette resource (6-bit
// palettes are scaled up), with a lazily built 64 KiB table that answers the nearest palette
// index of a colour quantised to steps of 15.
#include <cstdint>
#include <vector>

#include "support/memreader.h"

struct Palette {
    std::vector<uint8_t> table;     // 65536 entries once built by nearestColor, else empty
    std::vector<uint32_t> colours;  // 256 entries 0xFF000000 + r*65536 + g*256 + b, or empty
    uint32_t nameRef = 0;           // the palette's name in the texture set's pool
};

// Loads the first 768 bytes of `reader` as 256 RGB triples. 0 = loaded, 1 = not a palette
// ("%s isn't a palette"). Frees the palette's colours and table first.
int loadPalette(Palette& palette, MemReader& reader);

// The palette index nearest to the 8-bit colour (r, g, b), through the conversion table (built on
// first use); 0 when the palette has no colours.
uint8_t nearestColor(Palette& palette, uint8_t r, uint8_t g, uint8_t b);

// Releases the colours and the table.
void freePalette(Palette& palette);
