// Writes the seed corpus of fuzz_convertlev: small LEV texts made with the fixture writer (two
// rooms side by side, a room with a slanted wall), behind the target's control bytes (see
// fuzz/target_convertlev.h). Usage: seeds_convertlev <outdir>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/archives.h"
#include "fixtures/levwriter.h"

namespace {

std::vector<uint8_t> input(uint8_t control, const JediLevel& level) {
    const std::string text = writeLev(level);
    std::vector<uint8_t> out(4 + text.size(), 0);
    out[0] = control;
    std::copy(text.begin(), text.end(), out.begin() + 4);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seeds_convertlev <outdir>\n");
        return 2;
    }
    const std::string dir = argv[1];
    const JediLevel rooms = jediTwoRooms();
    JediLevel slanted = jediBaseLevel();
    addJediSector(slanted, {{0, 0}, {0, 32}, {24, 40}, {40, 0}}, 0.0f, -24.0f, 1);

    int failed = 0;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } seeds[] = {{"rooms.bin", input(0x00, rooms)},
                 {"rooms-centred-q1.bin", input(0x03, rooms)},
                 {"slanted.bin", input(0x80, slanted)}};
    for (const auto& s : seeds) {
        if (writeFixtureFile(dir + "/" + s.name, s.bytes) != 0) {
            std::fprintf(stderr, "seeds_convertlev: cannot write %s/%s\n", dir.c_str(), s.name);
            ++failed;
        }
    }
    return failed ? 1 : 0;
}
