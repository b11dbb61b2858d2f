#include "textures/palette.h"

#include <algorithm>

#include "support/log.h"

namespace {

constexpr uint32_t kPaletteBytes = 768;
constexpr size_t kTableSize = 65536;

int red(uint32_t colour) { return static_cast<int>((colour >> 16) & 0xFF); }
int green(uint32_t colour) { return static_cast<int>((colour >> 8) & 0xFF); }
int blue(uint32_t colour) { return static_cast<int>(colour & 0xFF); }

// Entry i answers the colour (bits 10-14, 5-9, 0-4) × 15 per component: the first palette index
// at the smallest distance. Squared distances order the colours as their square roots do, so the
// search compares integers. Bit 15 does not take part in the colour: the upper half repeats the
// lower one.
void buildTable(Palette& palette) {
    logPrint(1, "Initializing conversion table...");
    palette.table.assign(kTableSize, 0);
    const size_t count = std::min<size_t>(palette.colours.size(), 256);
    for (size_t i = 0; i < kTableSize / 2; ++i) {
        const int r = static_cast<int>((i >> 10) & 31) * 15;
        const int g = static_cast<int>((i >> 5) & 31) * 15;
        const int b = static_cast<int>(i & 31) * 15;
        int best = -1;
        uint8_t bestIndex = 0;
        for (size_t j = 0; j < count; ++j) {
            const uint32_t c = palette.colours[j];
            const int dr = r - red(c), dg = g - green(c), db = b - blue(c);
            const int d = dr * dr + dg * dg + db * db;
            if (best < 0 || d < best) {  // strictly nearer: a tie keeps the lower index
                best = d;
                bestIndex = static_cast<uint8_t>(j);
            }
        }
        palette.table[i] = bestIndex;
        palette.table[i + kTableSize / 2] = bestIndex;
    }
}

} // namespace

int loadPalette(Palette& palette, MemReader& reader) {
    palette.table.clear();
    palette.table.shrink_to_fit();
    palette.colours.clear();
    if (reader.size < kPaletteBytes || reader.data.size() < kPaletteBytes) {
        logPrint(0, "%s isn't a palette", reader.name);
        return 1;
    }
    // Only the first 256 triples count: "playpal" holds 14 palettes, "palette.dat" its shade
    // tables after the colours.
    const uint8_t* bytes = reader.data.data();
    const uint8_t largest = *std::max_element(bytes, bytes + kPaletteBytes);
    // Components that all stay below 64 are 6-bit values (0..63): scale them to 8 bits.
    const int scale = largest < 64 ? 4 : 1;
    if (scale != 1) logPrint(0, "converting %s to ACT", reader.name);
    palette.colours.resize(256);
    for (size_t i = 0; i < 256; ++i) {
        const uint32_t r = bytes[i * 3] * scale, g = bytes[i * 3 + 1] * scale,
                       b = bytes[i * 3 + 2] * scale;
        palette.colours[i] = 0xFF000000u + r * 65536u + g * 256u + b;
    }
    return 0;
}

uint8_t nearestColor(Palette& palette, uint8_t r, uint8_t g, uint8_t b) {
    if (palette.colours.empty()) return 0;
    if (palette.table.size() != kTableSize) buildTable(palette);
    return palette.table[static_cast<size_t>(r / 15) * 1024 + static_cast<size_t>(g / 15) * 32 +
                         static_cast<size_t>(b / 15)];
}

void freePalette(Palette& palette) {
    palette.table.clear();
    palette.table.shrink_to_fit();
    palette.colours.clear();
    palette.colours.shrink_to_fit();
}
