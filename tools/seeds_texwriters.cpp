// Writes the seed corpus of fuzz_texwriters in the target's input form (count and palette flags,
// width and height of each picture, then the pixel bytes): whole multiples of 16, odd sizes, an
// empty picture between filled ones, one row and one column, a 4096-wide picture, and both
// palettes. Usage: seeds_texwriters <outdir>
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/archives.h"

namespace {

std::vector<uint8_t> input(uint8_t flags, const std::vector<std::pair<uint16_t, uint16_t>>& sizes,
                           size_t pixels) {
    std::vector<uint8_t> out = {uint8_t(flags | (sizes.size() - 1))};
    for (const auto& [w, h] : sizes)
        for (uint16_t v : {w, h}) {
            out.push_back(uint8_t(v & 0xFF));
            out.push_back(uint8_t(v >> 8));
        }
    for (size_t i = 0; i < pixels; ++i) out.push_back(uint8_t(i * 13 + i / 7));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seeds_texwriters <outdir>\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::vector<SeedFile> seeds = {
        {"whole.bin", input(0, {{64, 32}}, 300)},
        {"odd.bin", input(4, {{17, 33}, {1, 1}}, 97)},
        {"empty-between.bin", input(4, {{20, 100}, {0, 12}, {5, 0}}, 256)},
        {"row-and-column.bin", input(4, {{1, 4096}, {4096, 1}}, 61)},
        {"thin.bin", input(0, {{4096, 4}}, 1000)},
        {"wide.bin", input(0x18, {{4096, 64}}, 4096)},
        {"no-pixels.bin", input(0, {{16, 16}}, 0)},
    };
    return writeSeedFiles("seeds_texwriters", dir, seeds);
}
