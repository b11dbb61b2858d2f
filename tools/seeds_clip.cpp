// Writes the seed corpus of fuzz_clip: a row of 32 comb teeth tiled 8 times in 16-bit corners and
// reversed to run the right way (over 1,024 corners with the base: the cut at once), an L, a
// spike, a tile that crosses itself, and a tile with a NaN corner and repeated corners.
// Usage: seeds_clip <outdir>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/archives.h"

namespace {

std::vector<uint8_t> seed(uint8_t control, const std::vector<int>& corners) {
    std::vector<uint8_t> bytes = {control};
    for (int c : corners) {
        if (control & 0x10) {
            bytes.push_back(uint8_t(c & 0xff));
            bytes.push_back(uint8_t((c >> 8) & 0xff));
        } else {
            bytes.push_back(uint8_t(int8_t(c)));
        }
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seeds_clip <outdir>\n");
        return 2;
    }
    const std::string dir = argv[1];
    // A tooth 10 wide and 40 long over a notch 10 wide, as x, y pairs: the row of 16 is a comb.
    std::vector<int> teeth;
    for (int t = 0; t < 32; ++t)
        for (int c : {0, 20, 0, 60, 10, 60, 10, 20}) teeth.push_back(c + (teeth.size() % 2 ? 0 : t * 20));
    const std::vector<SeedFile> seeds = {
        {"comb.bin", seed(0x1f, teeth)},
        {"comb-wrong-way.bin", seed(0x17, teeth)},
        {"ell.bin", seed(0x08, {0, 0, 40, 0, 40, 20, 20, 20, 20, 40, 0, 40})},
        {"spike.bin", seed(0x47, {0, 0, 2, 120, 4, 0, 60, 0, 60, 10})},
        {"crossing.bin", seed(0x83, {0, 0, 30, 30, 30, 0, 0, 30})},
        {"nan.bin", seed(0x25, {0, 0, 0, 0, 10, 5, 20, 0, 20, 0, 10, 30})},
    };
    return writeSeedFiles("seeds_clip", dir, seeds);
}
