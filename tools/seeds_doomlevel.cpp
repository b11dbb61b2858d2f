// Writes the seed corpus of fuzz_doomlevel: a small two-room level in the Doom and the Hexen
// layout, in the target's input form (three uint16 lump lengths, then the four lumps).
// Usage: seeds_doomlevel <outdir>
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/archives.h"
#include "fixtures/doomwriter.h"

namespace {

std::vector<uint8_t> cut(const DoomLumps& lumps) {
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t>* l : {&lumps.lineDefs, &lumps.sideDefs, &lumps.vertexes}) {
        out.push_back(static_cast<uint8_t>(l->size() & 0xFF));
        out.push_back(static_cast<uint8_t>(l->size() >> 8));
    }
    for (const std::vector<uint8_t>* l :
         {&lumps.lineDefs, &lumps.sideDefs, &lumps.vertexes, &lumps.sectors})
        out.insert(out.end(), l->begin(), l->end());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seeds_doomlevel <outdir>\n");
        return 2;
    }
    const std::string dir = argv[1];
    DoomLevel level = doomTwoRooms();
    level.lineDefs[6].special = 1;
    level.lineDefs[6].tag = 3;

    int failed = 0;
    for (bool hexen : {false, true}) {
        const std::string name = dir + (hexen ? "/hexen.bin" : "/doom.bin");
        if (writeFixtureFile(name, cut(writeDoomLumps(level, hexen))) != 0) {
            std::fprintf(stderr, "seeds_doomlevel: cannot write %s\n", name.c_str());
            ++failed;
        }
    }
    return failed ? 1 : 0;
}
