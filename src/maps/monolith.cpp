#include <cstring>

#include "maps/buildmap.h"
#include "resources/reslist.h"
#include "support/log.h"
#include "support/memreader.h"

namespace {

// The fixed key of the 7.00 scrambling: it starts the header block and is or-ed into the wall
// and sprite keys.
constexpr int64_t kHeaderKey = 0x4D;

constexpr uint32_t kHeaderSize = 43;      // magic, version, 37-byte header block
constexpr uint32_t kHeaderBlockAt = 6;
constexpr uint32_t kHeaderBlockSize = 37;
constexpr uint32_t kExtraHeaderSize = 128;  // 7.00 only, unused
constexpr uint32_t kSectorExtension = 60;
constexpr uint32_t kWallExtension = 24;
constexpr uint32_t kSpriteExtension = 56;

uint16_t u16At(const uint8_t* p, int at) {
    return static_cast<uint16_t>(p[at] | (p[at + 1] << 8));
}
int32_t i32At(const uint8_t* p, int at) {
    const uint32_t v = static_cast<uint32_t>(p[at]) | (static_cast<uint32_t>(p[at + 1]) << 8) |
                       (static_cast<uint32_t>(p[at + 2]) << 16) |
                       (static_cast<uint32_t>(p[at + 3]) << 24);
    return static_cast<int32_t>(v);
}

// Reads `size` bytes, descrambling them with `key` when asked. Only the bytes the file holds are
// descrambled: bytes past its end stay zero, so a record beyond the data reads as zeros.
void readBlock(MemReader& r, uint8_t* bytes, uint32_t size, bool scrambled, int64_t key) {
    std::memset(bytes, 0, size);
    uint32_t count = size;
    memReadInto(r, bytes, count);
    if (scrambled && count > 0) xorBlock(bytes, count, key, count, 1);
}

int fail(BuildMap& map) {
    freeBuildMap(map);
    return -1;
}

}  // namespace

int readMonolithMap(MemReader& r, BuildMap& map) {
    freeBuildMap(map);
    uint8_t header[kHeaderSize] = {};
    uint32_t count = kHeaderSize;
    memReadInto(r, header, count);
    if (std::memcmp(header, "BLM\x1a", 4) != 0) {
        logPrint(-2, "%s is not a Monolith map", r.name);
        return fail(map);
    }
    const int version = u16At(header, 4);
    if (version != 0x0700 && version != 0x0603 && version != 0x0600) {
        logPrint(-2, "%s is version %i.%i, expected 7.00, 6.03 or 6.00", r.name, version >> 8,
                 version & 0xFF);
        return fail(map);
    }
    const bool scrambled = version == 0x0700;
    if (scrambled) {
        // The whole block is descrambled: the header was checked to be a Monolith file, and a
        // header cut short fails on its counts.
        xorBlock(header + kHeaderBlockAt, kHeaderBlockSize, kHeaderKey, kHeaderBlockSize, 1);
        memSkip(r, kExtraHeaderSize);
    }

    const int numSectors = u16At(header, 37);
    const int numWalls = u16At(header, 39);
    const int numSprites = u16At(header, 41);
    if (numSectors == 0 || numSectors > 1024) {
        logPrint(-2, "%s has %i sectors, expected 1 to 1024", r.name, numSectors);
        return fail(map);
    }
    if (numWalls == 0 || numWalls > 8192) {
        logPrint(-2, "%s has %i walls, expected 1 to 8192", r.name, numWalls);
        return fail(map);
    }
    if (numSprites > 4096) {
        logPrint(-2, "%s has %i sprites, expected 0 to 4096", r.name, numSprites);
        return fail(map);
    }

    map.version = version;
    map.posX = i32At(header, 6);
    map.posY = i32At(header, 10);
    map.posZ = i32At(header, 14);
    map.ang = static_cast<int16_t>(u16At(header, 18));
    map.curSector = static_cast<int16_t>(u16At(header, 20));
    map.numSectors = static_cast<int16_t>(numSectors);
    map.numWalls = static_cast<int16_t>(numWalls);
    map.numSprites = static_cast<int16_t>(numSprites);

    // Sky tile offsets: 2^(skyExponent + 1) bytes. Any exponent from 31 on passes over more than
    // a 32-bit file can hold, so it simply ends at the end of the data.
    const int skyExponent = u16At(header, 22);
    if (skyExponent + 1 < 32) {
        memSkip(r, uint32_t{1} << (skyExponent + 1));
    } else {
        uint32_t end = r.size;
        memSeek(r, end);
    }

    // Record keys; 64-bit so that no revision overflows (only the low 8 bits matter).
    const int64_t revision = i32At(header, 33);
    const int64_t sectorKey = revision * 40;
    const int64_t wallKey = (revision * 40) | kHeaderKey;
    const int64_t spriteKey = (revision * 44) | kHeaderKey;

    map.sectors.resize(numSectors);
    map.walls.resize(numWalls);
    map.sprites.resize(numSprites);
    uint8_t bytes[kBuildSpriteSize];
    for (BuildSector& s : map.sectors) {
        readBlock(r, bytes, kBuildSectorSize, scrambled, sectorKey);
        decodeBuildSector(bytes, s);
        if (s.extra > 0) memSkip(r, kSectorExtension);
    }
    for (BuildWall& w : map.walls) {
        readBlock(r, bytes, kBuildWallSize, scrambled, wallKey);
        decodeBuildWall(bytes, w);
        if (w.extra > 0) memSkip(r, kWallExtension);
    }
    for (BuildSprite& s : map.sprites) {
        readBlock(r, bytes, kBuildSpriteSize, scrambled, spriteKey);
        decodeBuildSprite(bytes, s);
        if (s.extra > 0) memSkip(r, kSpriteExtension);
    }
    return 0;
}
