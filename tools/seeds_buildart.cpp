// Writes the seed corpus of fuzz_buildart in the target's input form (flags, the length of the
// first file, eight wanted tile numbers, then TILES000.ART and TILES001.ART): two files of tiles
// with empty ones between, in a GRP and loose, one tile under two palettes, wanted numbers below,
// between and beyond the files, a file cut inside its tiles, and one of version 2.
// Usage: seeds_buildart <outdir>
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/archives.h"
#include "fixtures/artwriter.h"

namespace {

std::vector<uint8_t> input(uint8_t flags, const std::vector<int16_t>& wanted,
                           const std::vector<uint8_t>& first, const std::vector<uint8_t>& second) {
    std::vector<uint8_t> out = {flags, uint8_t(first.size() & 0xFF), uint8_t(first.size() >> 8)};
    for (size_t i = 0; i < 8; ++i) {
        const uint16_t n = uint16_t(i < wanted.size() ? wanted[i] : wanted.back());
        out.push_back(uint8_t(n & 0xFF));
        out.push_back(uint8_t(n >> 8));
    }
    out.insert(out.end(), first.begin(), first.end());
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seeds_buildart <outdir>\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::vector<uint8_t> first =
        makeArt(0, {artTile(8, 4, 1), ArtTile{}, artTile(3, 5, 9), artTile(1, 1, 4), artTile(16, 2)});
    const std::vector<uint8_t> second = makeArt(5, {artTile(2, 7, 3), ArtTile{}, artTile(5, 5, 8)});
    std::vector<uint8_t> cut = first;
    cut.resize(cut.size() - 10);
    const std::vector<uint8_t> version2 = makeArt(0, {artTile(2, 2)}, 2);
    const std::vector<int16_t> wanted = {0, 2, 3, 4, 5, 7, 1, 9};

    const std::vector<SeedFile> seeds = {
        {"grp-two-files.bin", input(2, wanted, first, second)},
        {"loose-two-files.bin", input(3, wanted, first, second)},
        {"two-palettes.bin", input(6, {2, 7, -3, 300}, first, second)},
        {"one-file.bin", input(0, {4, 0, 2}, first, {})},
        {"cut-tiles.bin", input(2, {0, 4, 7}, cut, second)},
        {"version-2.bin", input(3, {0}, version2, second)},
    };
    return writeSeedFiles("seeds_buildart", dir, seeds);
}
