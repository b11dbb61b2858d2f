#pragma once
// Build engine maps (versions 3 to 9; 8 and 9 in version 7's layout) and Monolith maps (6.00, 6.03, 7.00), decoded into one
// record held in the version-7 layout whatever the file version. Fields a version does not
// store stay 0.
#include <cstdint>
#include <vector>

struct MemReader;

struct BuildSector {  // 40 bytes in the version-7 file
    int16_t wallPtr = 0;
    int16_t wallNum = 0;
    int32_t ceilingZ = 0;
    int32_t floorZ = 0;
    uint16_t ceilingStat = 0;
    uint16_t floorStat = 0;
    int16_t ceilingPicnum = 0;
    int16_t ceilingHeinum = 0;
    int8_t ceilingShade = 0;
    uint8_t ceilingPal = 0;
    uint8_t ceilingXPanning = 0;
    uint8_t ceilingYPanning = 0;
    int16_t floorPicnum = 0;
    int16_t floorHeinum = 0;
    int8_t floorShade = 0;
    uint8_t floorPal = 0;
    uint8_t floorXPanning = 0;
    uint8_t floorYPanning = 0;
    uint8_t visibility = 0;
    uint8_t filler = 0;
    int16_t loTag = 0;
    int16_t hiTag = 0;
    int16_t extra = 0;
};

struct BuildWall {  // 32 bytes in the version-7 file
    int32_t x = 0;
    int32_t y = 0;
    int16_t point2 = 0;
    int16_t nextWall = 0;
    int16_t nextSector = 0;
    uint16_t cstat = 0;
    int16_t picnum = 0;
    int16_t overPicnum = 0;
    int8_t shade = 0;
    uint8_t pal = 0;
    uint8_t xRepeat = 0;
    uint8_t yRepeat = 0;
    uint8_t xPanning = 0;
    uint8_t yPanning = 0;
    int16_t loTag = 0;
    int16_t hiTag = 0;
    int16_t extra = 0;
};

struct BuildSprite {  // 44 bytes in the version-7 file
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    uint16_t cstat = 0;
    int16_t picnum = 0;
    int8_t shade = 0;
    uint8_t pal = 0;
    uint8_t clipDist = 0;
    uint8_t filler = 0;
    uint8_t xRepeat = 0;
    uint8_t yRepeat = 0;
    int8_t xOffset = 0;
    int8_t yOffset = 0;
    int16_t sectNum = 0;
    int16_t statNum = 0;
    int16_t ang = 0;
    int16_t owner = 0;
    int16_t xVel = 0;
    int16_t yVel = 0;
    int16_t zVel = 0;
    int16_t loTag = 0;
    int16_t hiTag = 0;
    int16_t extra = 0;
};

struct BuildMap {
    int32_t version = 0;  // 3..9, or the Monolith version 0x0600, 0x0603, 0x0700
    int32_t posX = 0, posY = 0, posZ = 0;
    int16_t ang = 0;
    int16_t curSector = 0;
    int16_t numSectors = 0;
    int16_t numWalls = 0;
    int16_t numSprites = 0;
    std::vector<BuildSector> sectors;
    std::vector<BuildWall> walls;
    std::vector<BuildSprite> sprites;
};

// Decodes a whole map file: "BLM\x1a" goes to readMonolithMap, 3..9 to readBuildMapV3to7
// (named for the classic versions; 8 and 9 are read as 7 with larger count limits).
// 0 = success; -1 = failure, logged as an error, with the record emptied.
[[nodiscard]] int readBuildMap(MemReader& reader, BuildMap& map);
[[nodiscard]] int readBuildMapV3to7(MemReader& reader, BuildMap& map);
[[nodiscard]] int readMonolithMap(MemReader& reader, BuildMap& map);

// Frees the arrays and zeroes the header.
void freeBuildMap(BuildMap& map);

// Sizes of the version-7 file records (also the Monolith records once descrambled).
constexpr uint32_t kBuildSectorSize = 40;
constexpr uint32_t kBuildWallSize = 32;
constexpr uint32_t kBuildSpriteSize = 44;

// Decode one version-7 record from `bytes` (kBuild...Size bytes, little-endian) into `record`,
// every field at its version-7 offset. Shared by the Build and Monolith readers.
void decodeBuildSector(const uint8_t* bytes, BuildSector& record);
void decodeBuildWall(const uint8_t* bytes, BuildWall& record);
void decodeBuildSprite(const uint8_t* bytes, BuildSprite& record);
