// make_sealed <folder>: writes the closed test levels of fixtures/sealedmaps.h, one Build map
// file each (<name>.map, in the version the fixture names), for converting and compiling by hand.
#include <cstdio>
#include <string>

#include "fixtures/archives.h"
#include "fixtures/buildwriter.h"
#include "fixtures/sealedmaps.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sealed <folder>\n");
        return 1;
    }
    for (const SealedLevel& level : sealedLevels()) {
        const std::string path = std::string(argv[1]) + "/" + level.name + ".map";
        if (writeFixtureFile(path, writeBuildMap(level.map, level.version)) != 0) {
            std::fprintf(stderr, "make_sealed: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
