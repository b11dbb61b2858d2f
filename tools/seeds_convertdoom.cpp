// Writes the seed corpus of fuzz_convertdoom: small levels made with the fixture writer (two
// rooms through a door, a room around a raised pillar), each in the Doom and the Hexen layout
// and behind the target's control bytes (see fuzz/target_convertdoom.h).
// Usage: seeds_convertdoom <outdir>
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/archives.h"
#include "fixtures/doomwriter.h"

namespace {

void putU16(std::vector<uint8_t>& out, size_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// One player start at (x, y): 10 bytes in the Doom layout, 20 in the Hexen one.
std::vector<uint8_t> playerStart(int x, int y, bool hexen) {
    std::vector<uint8_t> t;
    if (hexen) putU16(t, 0), putU16(t, static_cast<uint16_t>(x)), putU16(t, static_cast<uint16_t>(y)),
        putU16(t, 0), putU16(t, 90), putU16(t, 1), putU16(t, 7), t.resize(20, 0);
    else putU16(t, static_cast<uint16_t>(x)), putU16(t, static_cast<uint16_t>(y)), putU16(t, 90),
        putU16(t, 1), putU16(t, 7);
    return t;
}

std::vector<uint8_t> input(uint8_t control, const DoomLevel& level, bool hexen, int x, int y) {
    const DoomLumps lumps = writeDoomLumps(level, hexen);
    const std::vector<uint8_t> things = playerStart(x, y, hexen);
    std::vector<uint8_t> out = {control, 0, 0, 0, static_cast<uint8_t>(hexen ? 1 : 0)};
    for (const std::vector<uint8_t>* l : {&things, &lumps.lineDefs, &lumps.sideDefs, &lumps.vertexes})
        putU16(out, l->size());
    for (const std::vector<uint8_t>* l :
         {&things, &lumps.lineDefs, &lumps.sideDefs, &lumps.vertexes, &lumps.sectors})
        out.insert(out.end(), l->begin(), l->end());
    return out;
}

// A square room with a raised square pillar sector inside it (an inner loop of the room).
DoomLevel pillar() {
    DoomLevel level;
    const int room = addDoomSector(level, 0, 160, "FLOOR0_1", "CEIL1_1");
    const int top = addDoomSector(level, 64, 160, "FLAT5", "CEIL1_1");
    const int wall = addDoomSide(level, room, "BROWN1");
    const int outside = addDoomSide(level, room, "-", "-", "BROWN96");
    const int inside = addDoomSide(level, top, "-");
    const int o[4] = {addDoomVertex(level, 0, 0), addDoomVertex(level, 512, 0),
                      addDoomVertex(level, 512, -512), addDoomVertex(level, 0, -512)};
    const int p[4] = {addDoomVertex(level, 192, -192), addDoomVertex(level, 320, -192),
                      addDoomVertex(level, 320, -320), addDoomVertex(level, 192, -320)};
    for (int i = 0; i < 4; ++i) addDoomLine(level, o[i], o[(i + 1) % 4], wall);
    for (int i = 0; i < 4; ++i) addDoomLine(level, p[(i + 1) % 4], p[i], outside, inside, 4);
    return level;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seeds_convertdoom <outdir>\n");
        return 2;
    }
    const std::string dir = argv[1];
    int failed = 0;
    auto save = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        if (writeFixtureFile(dir + "/" + name, bytes) != 0) {
            std::fprintf(stderr, "seeds_convertdoom: cannot write %s/%s\n", dir.c_str(), name.c_str());
            ++failed;
        }
    };
    for (bool hexen : {false, true}) {
        const std::string layout = hexen ? "hexen" : "doom";
        save("tworooms-" + layout + ".bin",
             input(hexen ? 0x41 : 0x00, doomTwoRooms(), hexen, 64, -64));
        save("pillar-" + layout + ".bin", input(hexen ? 0x02 : 0x80, pillar(), hexen, 64, -64));
    }
    return failed ? 1 : 0;
}
