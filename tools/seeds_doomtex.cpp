// Writes the seed corpus of fuzz_doomtex: PNAMES, TEXTURE1 and TEXTURE2 composing walls from three
// patches (one name in PNAMES has no lump), and a flat, in the target's input form (six uint16
// lump lengths, then the lumps, the flat last); also with a flat of 4100 bytes and with a patch
// cut short. Usage: seeds_doomtex <outdir>
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/archives.h"
#include "fixtures/picwriter.h"

namespace {

std::vector<uint8_t> input(const std::vector<std::vector<uint8_t>>& lumps) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < lumps.size(); ++i) {
        out.push_back(static_cast<uint8_t>(lumps[i].size() & 0xFF));
        out.push_back(static_cast<uint8_t>(lumps[i].size() >> 8));
    }
    for (const auto& l : lumps) out.insert(out.end(), l.begin(), l.end());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seeds_doomtex <outdir>\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::vector<uint8_t> pnames = makePnames({"pa", "PB", "pc", "pd"});
    const std::vector<uint8_t> texture1 = makeTextureLump({
        {"wall", 32, 32, {{0, 0, 0}, {-4, 8, 1}, {30, 30, 2}, {0, 0, 3}}},
        {"thin", 1, 16, {{0, 0, 2}}},
    });
    const std::vector<uint8_t> texture2 = makeTextureLump({{"tall", 16, 64, {{0, -8, 1}}}});
    std::vector<uint8_t> holed = fixturePicture(8, 8, 3);
    for (int i = 0; i < 8; ++i) holed[size_t(i) * 9] = 255;
    const std::vector<uint8_t> pa = makePatch(16, 16, fixturePicture(16, 16, 1), 4, 12);
    const std::vector<uint8_t> pb = makePatch(8, 8, holed);
    const std::vector<uint8_t> pc = makePatch(3, 20, fixturePicture(3, 20, 7));
    const std::vector<uint8_t> flat = fixturePicture(64, 64, 5);
    std::vector<uint8_t> longFlat = flat;
    longFlat.resize(4100, 0);
    const std::vector<uint8_t> cutPatch(pa.begin(), pa.begin() + long(pa.size() / 2));

    const std::vector<SeedFile> seeds = {
        {"walls", input({pnames, texture1, texture2, pa, pb, pc, flat})},
        {"longflat", input({pnames, texture1, {}, pa, pb, pc, longFlat})},
        {"cutpatch", input({pnames, texture1, texture2, cutPatch, pb, pc, flat})},
    };
    return writeSeedFiles("seeds_doomtex", dir, seeds);
}
