// Writes the seed corpus of fuzz_jeditex: BM files made with the fixture writer, uncompressed,
// run-length compressed in both kinds, and multiple. Usage: seeds_jeditex <outdir>
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/archives.h"
#include "fixtures/picwriter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seeds_jeditex <outdir>\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::vector<uint8_t> picture = fixturePicture(16, 24, 2);
    for (size_t i = 0; i < 60; ++i) picture[i] = 0;
    for (size_t i = 100; i < 180; ++i) picture[i] = 40;
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < 3; ++i) frames.push_back(fixturePicture(8, 8, 20 * i));

    const std::vector<SeedFile> seeds = {
        {"plain.bm", makeBm(16, 24, picture)},
        {"rle1.bm", makeBmEncoded(16, 24, 1, picture)},
        {"rle2.bm", makeBmEncoded(16, 24, 2, picture)},
        {"multiple.bm", makeMultipleBm(8, 8, frames)},
    };
    return writeSeedFiles("seeds_jeditex", dir, seeds);
}
