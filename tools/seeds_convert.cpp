// Writes the seed corpus of fuzz_convert: a handful of small valid maps made with the fixture
// writer (a room, a pillar, slopes, a masked doorway, a bent room, the README sample, Monolith
// 7.00, the closed test levels of fixtures/sealedmaps.h), each behind the target's 4 control bytes (centring, flavour, skips, scale, wall
// thickness; see fuzz/fuzz_convert.cpp).
// Usage: seeds_convert <outdir>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/archives.h"
#include "fixtures/buildwriter.h"
#include "fixtures/sealedmaps.h"
#include "samplemap.h"

namespace {

BuildMap room() {
    BuildMap map;
    addSector(map, {{0, 0}, {1024, 0}, {1024, 1024}, {0, 1024}}, -8192, 0, 1);
    addSprite(map, 512, 512, 0, 0, 9);
    map.posX = 512, map.posY = 512, map.ang = 512;
    return map;
}

BuildMap pillars() {
    BuildMap map;
    addSector(map, {{0, 0}, {2048, 0}, {2048, 1024}, {0, 1024}}, -8192, 0, 1);
    addHole(map, {{256, 256}, {256, 512}, {512, 512}, {512, 256}});
    addHole(map, {{1024, 384}, {1152, 640}, {1280, 384}});
    return map;
}

// Floor and ceiling both sloped, in opposite directions.
BuildMap slopes() {
    BuildMap map;
    addSector(map, {{0, 0}, {1024, 0}, {1024, 768}, {512, 1024}, {0, 768}}, -16384, 0, 1);
    map.sectors[0].floorStat = 2;
    map.sectors[0].floorHeinum = 1024;
    map.sectors[0].ceilingStat = 2 | 8;
    map.sectors[0].ceilingHeinum = -768;
    return map;
}

// Two rooms through a lower doorway; the openings are a masked wall and a one-way wall.
BuildMap doorway() {
    BuildMap map;
    addSector(map, {{0, 0}, {1024, 0}, {1024, 256}, {1024, 768}, {1024, 1024}, {0, 1024}},
              -8192, 0, 1);
    addSector(map, {{1024, 256}, {1280, 256}, {1280, 768}, {1024, 768}}, -6144, -512, 2);
    addSector(map, {{1280, 0}, {2048, 0}, {2048, 1024}, {1280, 1024}, {1280, 768}, {1280, 256}},
              -8192, 0, 3);
    linkWallsAt(map, 1024, 256, 1024, 768);
    linkWallsAt(map, 1280, 256, 1280, 768);
    BuildWall& masked = map.walls[findWall(map, 1024, 256, 1024, 768)];
    masked.cstat = 0x10;
    masked.overPicnum = 5;
    map.walls[findWall(map, 1280, 768, 1280, 256)].cstat = 0x20;
    return map;
}

// A non-convex room the clipper has to cut.
BuildMap bent() {
    BuildMap map;
    addSector(map, {{0, 0}, {1536, 0}, {1536, 512}, {512, 512}, {512, 1536}, {0, 1536}}, -8192, 0,
              1);
    return map;
}

std::vector<uint8_t> withControl(uint8_t control, uint8_t scaleX, uint8_t scaleY,
                                 uint8_t thickness, const std::vector<uint8_t>& file) {
    std::vector<uint8_t> bytes(file.size() + 4);
    bytes[0] = control, bytes[1] = scaleX, bytes[2] = scaleY, bytes[3] = thickness;
    std::copy(file.begin(), file.end(), bytes.begin() + 4);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seeds_convert <outdir>\n");
        return 2;
    }
    const std::string dir = argv[1];
    int failed = 0;
    auto save = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        if (writeFixtureFile(dir + "/" + name, bytes) != 0) {
            std::fprintf(stderr, "seeds_convert: cannot write %s/%s\n", dir.c_str(), name.c_str());
            ++failed;
        }
    };
    save("room.bin", withControl(0x00, 0, 0, 0, writeBuildMap(room(), 7)));
    save("pillars.bin", withControl(0x01, 0, 0, 0, writeBuildMap(pillars(), 7)));
    save("slopes.bin", withControl(0x42, 9, 3, 8, writeBuildMap(slopes(), 7)));
    save("doorway.bin", withControl(0x00, 0, 0, 2, writeBuildMap(doorway(), 6)));
    save("bent.bin", withControl(0x41, 1, 1, 0, writeBuildMap(bent(), 5)));
    save("sample.bin", withControl(0x80, 0, 0, 0, writeBuildMap(sampleBuildMap(), 7)));
    MonolithWriteOptions options;
    options.skyExponent = 1;
    options.revision = 3;
    save("monolith700.bin", withControl(0x02, 0, 0, 0, writeMonolithMap(doorway(), 0x0700, options)));
    // Needles, a dropped door, posts the clipper cannot cut, starts out of the open, a spur.
    for (const SealedLevel& level : sealedLevels())
        save("sealed_" + level.name + ".bin",
             withControl(0x00, 0, 0, 0, writeBuildMap(level.map, level.version)));
    return failed ? 1 : 0;
}
