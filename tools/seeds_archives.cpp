// Writes the seed corpus of fuzz_archives: small valid archives of every kind, made with the
// fixture writers. Usage: seeds_archives <outdir>
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/archives.h"

namespace {

std::vector<uint8_t> bytes(const std::string& s) { return fixtureBytes(s); }

std::vector<uint8_t> counting(size_t n) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i);
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seeds_archives <outdir>\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::vector<FixtureFile> files = {
        {"TILES000.ART", counting(40)}, {"E1L1.MAP", bytes("map data")}, {"maps/e1m1.bsp", {}}};
    const std::vector<RffFixtureFile> rffFiles = {{"BLOOD", "MAP", counting(20), false},
                                                  {"SCRAMBLE", "RAW", counting(300), true},
                                                  {"NOEXT", "", bytes("x"), false}};
    const std::vector<FixtureFile> wadLumps = {
        {"MAP01", bytes("hexen")}, {"THINGS", counting(20)}, {"BEHAVIOR", bytes("acs")},
        {"E1M1", {}},              {"SECTORS", counting(26)}, {"PLAYPAL", counting(48)},
        {"F_START", {}},           {"FLOOR4_8", counting(64)}, {"F_END", {}},
        {"S_START", {}},           {"TROOA1", bytes("sprite")}, {"S_END", {}},
        {"P1_START", {}},          {"WALL00_1", bytes("patch")}, {"P1_END", {}}};
    const struct {
        const char* name;
        std::vector<uint8_t> data;
    } seeds[] = {
        {"grp", makeGrp(files)},
        {"pak", makePak(files)},
        {"gob", makeGob(files)},
        {"wad", makeWad(wadLumps)},
        {"pwad", makeWad(wadLumps, true)},
        {"rff20", makeRff(rffFiles, 0x0200)},
        {"rff30", makeRff(rffFiles, 0x0300, 7)},
        {"rff31", makeRff(rffFiles, 0x0301)},
    };
    for (const auto& s : seeds) {
        const std::string path = dir + "/" + s.name;
        if (writeFixtureFile(path, s.data) != 0) {
            std::fprintf(stderr, "seeds_archives: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
