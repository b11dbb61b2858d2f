// Writes the seed corpus of fuzz_buildmap: one small two-room map as a Build file of every
// version and as a Monolith file of every version, made with the fixture writer.
// Usage: seeds_buildmap <outdir>
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/archives.h"
#include "fixtures/buildwriter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seeds_buildmap <outdir>\n");
        return 2;
    }
    const std::string dir = argv[1];
    BuildMap map;
    const int a = addSector(map, {{0, 0}, {1024, 0}, {1024, 1024}, {0, 1024}}, -8192, 0, 1);
    addHole(map, {{256, 256}, {256, 512}, {512, 512}, {512, 256}});
    addSector(map, {{1024, 0}, {2048, 0}, {2048, 1024}, {1024, 1024}}, -4096, 1024, 2);
    linkWallsAt(map, 1024, 0, 1024, 1024);
    addSprite(map, 512, 768, 0, a, 3);
    map.sectors[1].extra = 1;  // a Monolith extension record
    map.walls[2].extra = 2;
    map.sprites[0].extra = 3;
    map.posX = 128, map.posY = 128, map.ang = 512;

    int failed = 0;
    auto save = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        if (writeFixtureFile(dir + "/" + name, bytes) != 0) {
            std::fprintf(stderr, "seeds_buildmap: cannot write %s/%s\n", dir.c_str(), name.c_str());
            ++failed;
        }
    };
    for (int version = 3; version <= 7; ++version)
        save("build" + std::to_string(version) + ".map", writeBuildMap(map, version));
    MonolithWriteOptions options;
    options.skyExponent = 2;
    options.revision = 5;
    save("monolith600.map", writeMonolithMap(map, 0x0600, options));
    save("monolith603.map", writeMonolithMap(map, 0x0603, options));
    save("monolith700.map", writeMonolithMap(map, 0x0700, options));
    return failed ? 1 : 0;
}
