// Writes the seed corpus of fuzz_palette: the step palette, a 6-bit palette, a palette with
// query colours after it, one 14 times over as "playpal" holds it, and one a byte short.
// Usage: seeds_palette <outdir>
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/archives.h"
#include "fixtures/artwriter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seeds_palette <outdir>\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::vector<uint8_t> step = makeStepPalette(0);
    std::vector<uint8_t> sixBit(768);
    for (size_t i = 0; i < sixBit.size(); ++i) sixBit[i] = uint8_t((i * 7) % 64);
    std::vector<uint8_t> queried = makeStepPalette(60);
    for (int i = 0; i < 90; ++i) queried.push_back(uint8_t(i * 37 + 11));
    std::vector<uint8_t> playpal;
    for (int i = 0; i < 14; ++i) playpal.insert(playpal.end(), step.begin(), step.end());
    const std::vector<uint8_t> cut(step.begin(), step.end() - 1);

    const std::vector<SeedFile> seeds = {
        {"step.pal", step}, {"sixbit.pal", sixBit}, {"queried.pal", queried},
        {"playpal.pal", playpal}, {"short.pal", cut},
    };
    return writeSeedFiles("seeds_palette", dir, seeds);
}
