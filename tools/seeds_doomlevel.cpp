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
    DoomLevel level;
    const int a = addDoomSector(level, 0, 128, "FLOOR4_8", "CEIL3_5");
    const int b = addDoomSector(level, 16, 112, "NUKAGE1", "F_SKY1");
    const int outer = addDoomSide(level, a, "STARTAN3");
    const int inner = addDoomSide(level, b, "STARTAN3");
    const int front = addDoomSide(level, a, "-", "BIGDOOR2", "STEP6");
    const int back = addDoomSide(level, b, "-", "BIGDOOR2", "STEP6");
    const int v[6] = {addDoomVertex(level, 0, 0),     addDoomVertex(level, 128, 0),
                      addDoomVertex(level, 256, 0),   addDoomVertex(level, 256, -128),
                      addDoomVertex(level, 128, -128), addDoomVertex(level, 0, -128)};
    addDoomLine(level, v[0], v[1], outer);
    addDoomLine(level, v[1], v[2], inner);
    addDoomLine(level, v[2], v[3], inner);
    addDoomLine(level, v[3], v[4], inner);
    addDoomLine(level, v[4], v[5], outer);
    addDoomLine(level, v[5], v[0], outer);
    addDoomLine(level, v[1], v[4], front, back, 4);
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
