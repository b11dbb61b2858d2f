#pragma once
// The sample level of the README, made in code: a small Build map with the features a converted
// level shows. make_sample writes it into build/sample/sample.grp; the golden-file test and the
// end-to-end tests build the very same bytes.
//
// In Build units (16 plan units and 256 height units to one output unit), y towards the south:
//   - room A, 2048 x 1536 (128 x 96 units), with a square pillar of 512 (32 units) and a floor
//     that slopes down by 12 units from its north wall (its first wall, the slope's hinge) to
//     its south wall;
//   - a doorway sector, 256 x 512, east of room A, with a lower ceiling; the wall between room A
//     and the doorway is masked (a see-through texture in the opening);
//   - room B, 1024 x 1024, east of the doorway;
//   - the player start in room A.
// Tile numbers: room A walls 1, pillar 2, doorway walls 3, room B walls 4, mask 5; floors and
// ceilings 10 to 15.
#include <cstdint>
#include <vector>

#include "fixtures/archives.h"
#include "fixtures/buildwriter.h"

inline BuildMap sampleBuildMap() {
    BuildMap map;
    const int roomA = addSector(map,
                                {{0, 0}, {2048, 0}, {2048, 512}, {2048, 1024}, {2048, 1536},
                                 {0, 1536}},
                                -16384, 0, 1);
    addHole(map, {{512, 512}, {512, 1024}, {1024, 1024}, {1024, 512}});
    const int doorway =
        addSector(map, {{2048, 512}, {2304, 512}, {2304, 1024}, {2048, 1024}}, -12288, 0, 3);
    const int roomB = addSector(map,
                                {{2304, 256}, {3328, 256}, {3328, 1280}, {2304, 1280},
                                 {2304, 1024}, {2304, 512}},
                                -16384, 0, 4);
    linkWallsAt(map, 2048, 512, 2048, 1024);
    linkWallsAt(map, 2304, 512, 2304, 1024);

    // Tiles: walls by sector (the pillar's own), floors and ceilings apart.
    const int tiles[3][3] = {{roomA, 10, 11}, {doorway, 12, 13}, {roomB, 14, 15}};
    for (const auto& t : tiles) {
        BuildSector& s = map.sectors[t[0]];
        s.floorPicnum = static_cast<int16_t>(t[1]);
        s.ceilingPicnum = static_cast<int16_t>(t[2]);
        for (int w = s.wallPtr; w < s.wallPtr + s.wallNum; ++w)
            map.walls[w].picnum = static_cast<int16_t>(t[0] == roomA ? 1 : t[0] == doorway ? 3 : 4);
    }
    for (int w = 6; w < 10; ++w) map.walls[w].picnum = 2;  // the pillar, room A's hole

    // Room A's floor slopes about its first wall, the north wall, down towards the south.
    map.sectors[roomA].floorStat = 2;
    map.sectors[roomA].floorHeinum = 512;

    // The opening between room A and the doorway shows a masked tile.
    BuildWall& opening = map.walls[findWall(map, 2048, 512, 2048, 1024)];
    opening.cstat = 0x10;
    opening.overPicnum = 5;

    map.posX = 256;
    map.posY = 256;
    map.posZ = -4096;
    map.ang = 256;
    map.curSector = static_cast<int16_t>(roomA);
    return map;
}

// The GRP archive holding the sample as SAMPLE.MAP (Build version 7).
inline std::vector<uint8_t> sampleGrp() {
    return makeGrp({{"SAMPLE.MAP", writeBuildMap(sampleBuildMap(), 7)}});
}
