#include "maps/buildmap.h"

#include "support/log.h"
#include "support/memreader.h"

namespace {

constexpr uint32_t kMonolithMagic = 0x1A4D4C42;  // "BLM" 0x1A

// Limits of the three counts; the messages quote the count. Versions 8 and 9 (the later
// editors' formats: version 7's records, 9 marking room-over-room) allow more of each.
struct CountLimits {
    int sectors, walls, sprites;
};

CountLimits limitsOf(int version) {
    if (version >= 8) return {4096, 16384, 16384};
    return {1024, 8192, 4096};
}

int checkSectors(const MemReader& reader, int count, const CountLimits& limits) {
    if (count >= 1 && count <= limits.sectors) return 0;
    logPrint(-2, "%s has %i sectors, expected 1 to %i", reader.name, count, limits.sectors);
    return -1;
}

int checkWalls(const MemReader& reader, int count, const CountLimits& limits) {
    if (count >= 1 && count <= limits.walls) return 0;
    logPrint(-2, "%s has %i walls, expected 1 to %i", reader.name, count, limits.walls);
    return -1;
}

int checkSprites(const MemReader& reader, int count, const CountLimits& limits) {
    if (count >= 0 && count <= limits.sprites) return 0;
    logPrint(-2, "%s has %i sprites, expected 0 to %i", reader.name, count, limits.sprites);
    return -1;
}

void readSector56(MemReader& r, BuildSector& s) {
    uint8_t stat = 0;
    memGetI16(r, s.wallPtr), memGetI16(r, s.wallNum);
    memGetI16(r, s.ceilingPicnum), memGetI16(r, s.floorPicnum);
    memGetI16(r, s.ceilingHeinum), memGetI16(r, s.floorHeinum);
    memGetI32(r, s.ceilingZ), memGetI32(r, s.floorZ);
    memGetI8(r, s.ceilingShade), memGetI8(r, s.floorShade);
    memGetU8(r, s.ceilingXPanning), memGetU8(r, s.floorXPanning);
    memGetU8(r, s.ceilingYPanning), memGetU8(r, s.floorYPanning);
    memGetU8(r, stat), s.ceilingStat = stat;  // 8-bit stats zero-extend
    memGetU8(r, stat), s.floorStat = stat;
    memGetU8(r, s.ceilingPal), memGetU8(r, s.floorPal), memGetU8(r, s.visibility);
    memGetI16(r, s.loTag), memGetI16(r, s.hiTag), memGetI16(r, s.extra);
}

void readWall6(MemReader& r, BuildWall& w) {
    memGetI32(r, w.x), memGetI32(r, w.y);
    memGetI16(r, w.point2), memGetI16(r, w.nextSector), memGetI16(r, w.nextWall);
    memGetI16(r, w.picnum), memGetI16(r, w.overPicnum);
    memGetI8(r, w.shade), memGetU8(r, w.pal), memGetU16(r, w.cstat);
    memGetU8(r, w.xRepeat), memGetU8(r, w.yRepeat);
    memGetU8(r, w.xPanning), memGetU8(r, w.yPanning);
    memGetI16(r, w.loTag), memGetI16(r, w.hiTag), memGetI16(r, w.extra);
}

void readWall5(MemReader& r, BuildWall& w) {
    memGetI32(r, w.x), memGetI32(r, w.y);
    memGetI16(r, w.point2), memGetI16(r, w.picnum), memGetI16(r, w.overPicnum);
    memGetI8(r, w.shade), memGetU16(r, w.cstat);
    memGetU8(r, w.xRepeat), memGetU8(r, w.yRepeat);
    memGetU8(r, w.xPanning), memGetU8(r, w.yPanning);
    memGetI16(r, w.nextSector), memGetI16(r, w.nextWall);
    memSkip(r, 4);  // two int16 this reader has no use for
    memGetI16(r, w.loTag), memGetI16(r, w.hiTag), memGetI16(r, w.extra);
}

void readSprite6(MemReader& r, BuildSprite& s) {
    memGetI32(r, s.x), memGetI32(r, s.y), memGetI32(r, s.z), memGetU16(r, s.cstat);
    memGetI8(r, s.shade), memGetU8(r, s.pal), memGetU8(r, s.clipDist);
    memGetU8(r, s.xRepeat), memGetU8(r, s.yRepeat), memGetI8(r, s.xOffset), memGetI8(r, s.yOffset);
    memGetI16(r, s.picnum), memGetI16(r, s.ang);
    memGetI16(r, s.xVel), memGetI16(r, s.yVel), memGetI16(r, s.zVel);
    memGetI16(r, s.owner), memGetI16(r, s.sectNum), memGetI16(r, s.statNum);
    memGetI16(r, s.loTag), memGetI16(r, s.hiTag), memGetI16(r, s.extra);
}

void readSprite5(MemReader& r, BuildSprite& s) {
    uint8_t cstat = 0;
    memGetI32(r, s.x), memGetI32(r, s.y), memGetI32(r, s.z);
    memGetU8(r, cstat), s.cstat = cstat;
    memGetI8(r, s.shade), memGetU8(r, s.xRepeat), memGetU8(r, s.yRepeat);
    memGetI16(r, s.picnum), memGetI16(r, s.ang);
    memGetI16(r, s.xVel), memGetI16(r, s.yVel), memGetI16(r, s.zVel);
    memGetI16(r, s.owner), memGetI16(r, s.sectNum), memGetI16(r, s.statNum);
    memGetI16(r, s.loTag), memGetI16(r, s.hiTag), memGetI16(r, s.extra);
}

// Versions 3 and 4 differ only in the Y pannings and the sprite's yVel, which version 3 lacks.
void readSector34(MemReader& r, BuildSector& s, bool v4) {
    uint8_t stat = 0;
    memGetI16(r, s.wallPtr), memGetI16(r, s.wallNum);
    memGetU8(r, stat), s.ceilingStat = stat;
    memGetU8(r, s.ceilingXPanning);
    if (v4) memGetU8(r, s.ceilingYPanning);
    memGetI8(r, s.ceilingShade), memGetI32(r, s.ceilingZ);
    memGetI16(r, s.ceilingPicnum), memGetI16(r, s.ceilingHeinum);
    memGetU8(r, stat), s.floorStat = stat;
    memGetU8(r, s.floorXPanning);
    if (v4) memGetU8(r, s.floorYPanning);
    memGetI8(r, s.floorShade), memGetI32(r, s.floorZ);
    memGetI16(r, s.floorPicnum), memGetI16(r, s.floorHeinum);
    memGetI16(r, s.loTag), memGetI16(r, s.hiTag);
}

void readWall34(MemReader& r, BuildWall& w, bool v4) {
    uint8_t cstat = 0;
    memGetI32(r, w.x), memGetI32(r, w.y), memGetI16(r, w.point2);
    memGetU8(r, cstat), w.cstat = cstat;
    memGetI8(r, w.shade), memGetU8(r, w.xRepeat), memGetU8(r, w.yRepeat), memGetU8(r, w.xPanning);
    if (v4) memGetU8(r, w.yPanning);
    memGetI16(r, w.picnum), memGetI16(r, w.overPicnum);
    memGetI16(r, w.nextSector), memGetI16(r, w.nextWall);
    memSkip(r, 4);  // two int16 this reader has no use for
    memGetI16(r, w.loTag), memGetI16(r, w.hiTag);
}

void readSprite34(MemReader& r, BuildSprite& s, bool v4) {
    uint8_t cstat = 0;
    memGetI32(r, s.x), memGetI32(r, s.y), memGetI32(r, s.z);
    memGetU8(r, cstat), s.cstat = cstat;
    memGetI8(r, s.shade), memGetU8(r, s.xRepeat), memGetU8(r, s.yRepeat);
    memGetI16(r, s.picnum), memGetI16(r, s.ang), memGetI16(r, s.xVel);
    if (v4) memGetI16(r, s.yVel);
    memGetI16(r, s.zVel), memGetI16(r, s.owner), memGetI16(r, s.sectNum), memGetI16(r, s.statNum);
    memGetI16(r, s.loTag), memGetI16(r, s.hiTag);
    memSkip(r, 4);  // one int32 this reader has no use for
}

// Reads one version-7 record (missing bytes read as zeros) and decodes it.
void readSector7(MemReader& r, BuildSector& s) {
    uint8_t bytes[kBuildSectorSize] = {};
    uint32_t count = kBuildSectorSize;
    memReadInto(r, bytes, count);
    decodeBuildSector(bytes, s);
}

void readWall7(MemReader& r, BuildWall& w) {
    uint8_t bytes[kBuildWallSize] = {};
    uint32_t count = kBuildWallSize;
    memReadInto(r, bytes, count);
    decodeBuildWall(bytes, w);
}

void readSprite7(MemReader& r, BuildSprite& s) {
    uint8_t bytes[kBuildSpriteSize] = {};
    uint32_t count = kBuildSpriteSize;
    memReadInto(r, bytes, count);
    decodeBuildSprite(bytes, s);
}

// Little-endian fields of a record held in memory.
int16_t i16At(const uint8_t* p, int at) {
    return static_cast<int16_t>(p[at] | (p[at + 1] << 8));
}
uint16_t u16At(const uint8_t* p, int at) { return static_cast<uint16_t>(i16At(p, at)); }
int32_t i32At(const uint8_t* p, int at) {
    const uint32_t v = static_cast<uint32_t>(p[at]) | (static_cast<uint32_t>(p[at + 1]) << 8) |
                       (static_cast<uint32_t>(p[at + 2]) << 16) |
                       (static_cast<uint32_t>(p[at + 3]) << 24);
    return static_cast<int32_t>(v);
}
int8_t i8At(const uint8_t* p, int at) { return static_cast<int8_t>(p[at]); }

int fail(BuildMap& map) {
    freeBuildMap(map);
    return -1;
}

}  // namespace

int readBuildMap(MemReader& reader, BuildMap& map) {
    freeBuildMap(map);
    uint32_t magic = 0;
    uint32_t start = 0;
    memSeek(reader, start);
    memGetU32(reader, magic);
    start = 0;
    memSeek(reader, start);
    if (magic == kMonolithMagic) return readMonolithMap(reader, map);
    if (magic >= 3 && magic <= 9) return readBuildMapV3to7(reader, map);
    logPrint(-2, "%s is not a supported Build map", reader.name);
    return -1;
}

int readBuildMapV3to7(MemReader& r, BuildMap& map) {
    freeBuildMap(map);
    memGetI32(r, map.version);
    const int version = map.version;
    if (version < 3 || version > 9) {
        logPrint(-2, "%s is version %i, expected 3 to 9", r.name, version);
        return fail(map);
    }
    const CountLimits limits = limitsOf(version);
    // Versions 8 and 9 store version 7's records.
    const bool v7 = version >= 7;
    memGetI32(r, map.posX), memGetI32(r, map.posY), memGetI32(r, map.posZ);
    memGetI16(r, map.ang), memGetI16(r, map.curSector);

    if (version <= 4) {
        const bool v4 = version == 4;
        memGetI16(r, map.numSectors), memGetI16(r, map.numWalls), memGetI16(r, map.numSprites);
        if (checkSectors(r, map.numSectors, limits) != 0 ||
            checkWalls(r, map.numWalls, limits) != 0 ||
            checkSprites(r, map.numSprites, limits) != 0)
            return fail(map);
        map.sectors.resize(map.numSectors);
        map.walls.resize(map.numWalls);
        map.sprites.resize(map.numSprites);
        for (BuildSector& s : map.sectors) readSector34(r, s, v4);
        for (BuildWall& w : map.walls) readWall34(r, w, v4);
        for (BuildSprite& s : map.sprites) readSprite34(r, s, v4);
        return 0;
    }

    // Versions 5 to 9 check each count just before its records.
    memGetI16(r, map.numSectors);
    if (checkSectors(r, map.numSectors, limits) != 0) return fail(map);
    map.sectors.resize(map.numSectors);
    for (BuildSector& s : map.sectors) {
        if (v7)
            readSector7(r, s);
        else
            readSector56(r, s);
    }
    memGetI16(r, map.numWalls);
    if (checkWalls(r, map.numWalls, limits) != 0) return fail(map);
    map.walls.resize(map.numWalls);
    for (BuildWall& w : map.walls) {
        if (v7)
            readWall7(r, w);
        else if (version == 6)
            readWall6(r, w);
        else
            readWall5(r, w);
    }
    memGetI16(r, map.numSprites);
    if (checkSprites(r, map.numSprites, limits) != 0) return fail(map);
    map.sprites.resize(map.numSprites);
    for (BuildSprite& s : map.sprites) {
        if (v7)
            readSprite7(r, s);
        else if (version == 6)
            readSprite6(r, s);
        else
            readSprite5(r, s);
    }
    return 0;
}

void decodeBuildSector(const uint8_t* p, BuildSector& s) {
    s.wallPtr = i16At(p, 0), s.wallNum = i16At(p, 2);
    s.ceilingZ = i32At(p, 4), s.floorZ = i32At(p, 8);
    s.ceilingStat = u16At(p, 12), s.floorStat = u16At(p, 14);
    s.ceilingPicnum = i16At(p, 16), s.ceilingHeinum = i16At(p, 18);
    s.ceilingShade = i8At(p, 20), s.ceilingPal = p[21];
    s.ceilingXPanning = p[22], s.ceilingYPanning = p[23];
    s.floorPicnum = i16At(p, 24), s.floorHeinum = i16At(p, 26);
    s.floorShade = i8At(p, 28), s.floorPal = p[29];
    s.floorXPanning = p[30], s.floorYPanning = p[31];
    s.visibility = p[32], s.filler = p[33];
    s.loTag = i16At(p, 34), s.hiTag = i16At(p, 36), s.extra = i16At(p, 38);
}

void decodeBuildWall(const uint8_t* p, BuildWall& w) {
    w.x = i32At(p, 0), w.y = i32At(p, 4);
    w.point2 = i16At(p, 8), w.nextWall = i16At(p, 10), w.nextSector = i16At(p, 12);
    w.cstat = u16At(p, 14), w.picnum = i16At(p, 16), w.overPicnum = i16At(p, 18);
    w.shade = i8At(p, 20), w.pal = p[21], w.xRepeat = p[22], w.yRepeat = p[23];
    w.xPanning = p[24], w.yPanning = p[25];
    w.loTag = i16At(p, 26), w.hiTag = i16At(p, 28), w.extra = i16At(p, 30);
}

void decodeBuildSprite(const uint8_t* p, BuildSprite& s) {
    s.x = i32At(p, 0), s.y = i32At(p, 4), s.z = i32At(p, 8);
    s.cstat = u16At(p, 12), s.picnum = i16At(p, 14);
    s.shade = i8At(p, 16), s.pal = p[17], s.clipDist = p[18], s.filler = p[19];
    s.xRepeat = p[20], s.yRepeat = p[21], s.xOffset = i8At(p, 22), s.yOffset = i8At(p, 23);
    s.sectNum = i16At(p, 24), s.statNum = i16At(p, 26), s.ang = i16At(p, 28);
    s.owner = i16At(p, 30), s.xVel = i16At(p, 32), s.yVel = i16At(p, 34), s.zVel = i16At(p, 36);
    s.loTag = i16At(p, 38), s.hiTag = i16At(p, 40), s.extra = i16At(p, 42);
}

void freeBuildMap(BuildMap& map) {
    map = BuildMap{};
}
