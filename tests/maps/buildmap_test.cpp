// Build and Monolith map reader: every version's records round-tripped through the fixture
// writer, the count limits, and the Monolith header, extensions, sky block and scrambling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/buildwriter.h"
#include "fixtures/logcapture.h"
#include "maps/buildmap.h"
#include "support/memreader.h"

namespace {

// Field-by-field comparison; the result names every field that differs.
#define CMP(f)                                                                             \
    if (a.f != b.f)                                                                        \
        out += std::string(" " #f "=") + std::to_string(a.f) + "/" + std::to_string(b.f);

// Returns an empty string when the records match, so callers compare the result with "". Otherwise
// each differing field appears as name=a/b, for example " x=64/0". std::to_string promotes the
// 8-bit fields to int, so they print as numbers and not as characters. A field left out of this
// list would never be compared.
std::string diff(const BuildSector& a, const BuildSector& b) {
    std::string out;
    CMP(wallPtr) CMP(wallNum) CMP(ceilingZ) CMP(floorZ) CMP(ceilingStat) CMP(floorStat)
    CMP(ceilingPicnum) CMP(ceilingHeinum) CMP(ceilingShade) CMP(ceilingPal)
    CMP(ceilingXPanning) CMP(ceilingYPanning) CMP(floorPicnum) CMP(floorHeinum) CMP(floorShade)
    CMP(floorPal) CMP(floorXPanning) CMP(floorYPanning) CMP(visibility) CMP(filler) CMP(loTag)
    CMP(hiTag) CMP(extra)
    return out;
}

// The overloads share one name so that expectRecords can treat the three record types alike; the
// argument type picks the list of fields.
std::string diff(const BuildWall& a, const BuildWall& b) {
    std::string out;
    CMP(x) CMP(y) CMP(point2) CMP(nextWall) CMP(nextSector) CMP(cstat) CMP(picnum)
    CMP(overPicnum) CMP(shade) CMP(pal) CMP(xRepeat) CMP(yRepeat) CMP(xPanning) CMP(yPanning)
    CMP(loTag) CMP(hiTag) CMP(extra)
    return out;
}

std::string diff(const BuildSprite& a, const BuildSprite& b) {
    std::string out;
    CMP(x) CMP(y) CMP(z) CMP(cstat) CMP(picnum) CMP(shade) CMP(pal) CMP(clipDist) CMP(filler)
    CMP(xRepeat) CMP(yRepeat) CMP(xOffset) CMP(yOffset) CMP(sectNum) CMP(statNum) CMP(ang)
    CMP(owner) CMP(xVel) CMP(yVel) CMP(zVel) CMP(loTag) CMP(hiTag) CMP(extra)
    return out;
}
#undef CMP

// Every field gets its own value, with high bits set where the type has them, so that a field
// read from the wrong offset, with the wrong width or the wrong sign shows up.
struct Seq {
    // Shared by a whole map: the counter runs on from record to record, so two records of one kind
    // get different contents. It is raised before use, so Seq{0} starts at 1.
    int n;
    int next() { return ++n; }
    // Call 6, the first field of the first sector, gives 0x8100 + 6 * 0x0203 = 0x8D12, which is
    // negative as an int16_t. The two bytes differ, so a swapped byte order shows too.
    int16_t i16() { return static_cast<int16_t>(0x8100 + next() * 0x0203); }
    uint16_t u16() { return static_cast<uint16_t>(0x9300 + next() * 0x0105); }
    // The sum is done in unsigned arithmetic, which wraps by definition, and is cast to signed
    // only at the end.
    int32_t i32() { return static_cast<int32_t>(0x80000000u + next() * 0x01020304u); }
    int8_t i8() { return static_cast<int8_t>(0x80 + next()); }
    uint8_t u8() { return static_cast<uint8_t>(0xC0 + next()); }
};

// The comma operator evaluates left to right, so each field gets a predictable number from the
// counter. The links are arbitrary: wallPtr and wallNum point far outside the map, and the
// round-trip tests still expect the reader to accept them.
BuildSector richSector(Seq& q) {
    BuildSector s;
    s.wallPtr = q.i16(), s.wallNum = q.i16(), s.ceilingZ = q.i32(), s.floorZ = q.i32();
    s.ceilingStat = q.u16(), s.floorStat = q.u16(), s.ceilingPicnum = q.i16();
    s.ceilingHeinum = q.i16(), s.ceilingShade = q.i8(), s.ceilingPal = q.u8();
    s.ceilingXPanning = q.u8(), s.ceilingYPanning = q.u8(), s.floorPicnum = q.i16();
    s.floorHeinum = q.i16(), s.floorShade = q.i8(), s.floorPal = q.u8(), s.floorXPanning = q.u8();
    s.floorYPanning = q.u8(), s.visibility = q.u8(), s.filler = q.u8(), s.loTag = q.i16();
    s.hiTag = q.i16(), s.extra = q.i16();
    return s;
}

BuildWall richWall(Seq& q) {
    BuildWall w;
    w.x = q.i32(), w.y = q.i32(), w.point2 = q.i16(), w.nextWall = q.i16(), w.nextSector = q.i16();
    w.cstat = q.u16(), w.picnum = q.i16(), w.overPicnum = q.i16(), w.shade = q.i8(), w.pal = q.u8();
    w.xRepeat = q.u8(), w.yRepeat = q.u8(), w.xPanning = q.u8(), w.yPanning = q.u8();
    w.loTag = q.i16(), w.hiTag = q.i16(), w.extra = q.i16();
    return w;
}

BuildSprite richSprite(Seq& q) {
    BuildSprite s;
    s.x = q.i32(), s.y = q.i32(), s.z = q.i32(), s.cstat = q.u16(), s.picnum = q.i16();
    s.shade = q.i8(), s.pal = q.u8(), s.clipDist = q.u8(), s.filler = q.u8(), s.xRepeat = q.u8();
    s.yRepeat = q.u8(), s.xOffset = q.i8(), s.yOffset = q.i8(), s.sectNum = q.i16();
    s.statNum = q.i16(), s.ang = q.i16(), s.owner = q.i16(), s.xVel = q.i16(), s.yVel = q.i16();
    s.zVel = q.i16(), s.loTag = q.i16(), s.hiTag = q.i16(), s.extra = q.i16();
    return s;
}

// Two records of each kind, so that the second shows any error in a record's length.
BuildMap richMap() {
    Seq q{0};
    BuildMap m;
    // The header takes calls 1 to 5, so the first sector starts at 6.
    m.posX = q.i32(), m.posY = q.i32(), m.posZ = q.i32(), m.ang = q.i16(), m.curSector = q.i16();
    for (int i = 0; i < 2; ++i) m.sectors.push_back(richSector(q));
    for (int i = 0; i < 2; ++i) m.walls.push_back(richWall(q));
    for (int i = 0; i < 2; ++i) m.sprites.push_back(richSprite(q));
    // The count fields are separate from the vectors and must be kept equal by hand, because the
    // writer puts these fields in the file, as CountLimits relies on.
    m.numSectors = m.numWalls = m.numSprites = 2;
    return m;
}

// What a file version keeps of a record: fields it does not store are 0, 8-bit stats keep their
// low byte, zero-extended.
BuildSector keptBy(int v, BuildSector s) {
    // The sector sizes in the round-trip table follow from these steps: 40 bytes from version 7,
    // 37 in 5 and 6 (no filler, two stats one byte shorter), 32 in 4 (no pals, visibility or
    // extra) and 30 in 3 (no Y panning).
    if (v >= 7) return s;
    s.filler = 0;
    // The first sector's ceilingStat is 0x9300 + 10 * 0x0105 = 0x9D32, so versions below 7 must
    // give back 0x0032.
    s.ceilingStat &= 0xFF, s.floorStat &= 0xFF;
    if (v >= 5) return s;
    s.ceilingPal = s.floorPal = s.visibility = 0, s.extra = 0;
    if (v == 3) s.ceilingYPanning = s.floorYPanning = 0;
    return s;
}

BuildWall keptBy(int v, BuildWall w) {
    // Walls reach their full form at version 6, one version before sectors. Version 5 lacks only
    // pal and still has a 16-bit cstat, unlike the sectors and sprites of that version.
    if (v >= 6) return w;
    w.pal = 0;
    if (v == 5) return w;
    w.cstat &= 0xFF, w.extra = 0;
    if (v == 3) w.yPanning = 0;
    return w;
}

BuildSprite keptBy(int v, BuildSprite s) {
    // filler is handled before the early return because version 6 stores the whole sprite except
    // this byte: 43 bytes against 44.
    s.filler = v >= 7 ? s.filler : 0;
    if (v >= 6) return s;
    s.cstat &= 0xFF, s.pal = s.clipDist = 0, s.xOffset = s.yOffset = 0;
    if (v == 5) return s;
    s.extra = 0;
    // Only yVel is dropped in version 3; xVel and zVel must still come back unchanged.
    if (v == 3) s.yVel = 0;
    return s;
}

// Expects out to equal what version v can hold of in, not in itself. The sizes are asserted first
// because the loops index both maps by the size of in. A failed ASSERT leaves only this helper,
// and the calling test goes on.
void expectRecords(const BuildMap& in, const BuildMap& out, int v) {
    ASSERT_EQ(out.sectors.size(), in.sectors.size());
    ASSERT_EQ(out.walls.size(), in.walls.size());
    ASSERT_EQ(out.sprites.size(), in.sprites.size());
    for (size_t i = 0; i < in.sectors.size(); ++i)
        EXPECT_EQ(diff(out.sectors[i], keptBy(v, in.sectors[i])), "") << "sector " << i;
    for (size_t i = 0; i < in.walls.size(); ++i)
        EXPECT_EQ(diff(out.walls[i], keptBy(v, in.walls[i])), "") << "wall " << i;
    for (size_t i = 0; i < in.sprites.size(); ++i)
        EXPECT_EQ(diff(out.sprites[i], keptBy(v, in.sprites[i])), "") << "sprite " << i;
}

// Pass keep to look at the reader afterwards, for its cursor or whether it reached the end;
// without it a local reader is used and dropped. The name "test.map" is part of the log messages
// the tests look for.
int readBytes(const std::vector<uint8_t>& bytes, BuildMap& map, MemReader* keep = nullptr) {
    MemReader local;
    MemReader& r = keep ? *keep : local;
    memSet(r, bytes, "test.map");
    return readBuildMap(r, map);
}

// Writes one map in each version and checks the file size, the header and the records. The size
// check ties the writer to the table, so that writer and reader cannot agree on a wrong record
// length unnoticed.
TEST(BuildMap, EveryVersionRoundTripsEveryField) {
    struct Row {
        int version;
        // The header's 26 bytes are the version (4), position (12), angle and sector (2 each) and
        // three counts (2 each). In versions 5 and up the wall and sprite counts stand in front of
        // their own records, but the total is the same.
        size_t header, sector, wall, sprite;  // bytes in the file
    };
    const Row rows[] = {
        {3, 26, 30, 31, 38}, {4, 26, 32, 32, 40}, {5, 26, 37, 35, 38},
        {6, 26, 37, 32, 43}, {7, 26, 40, 32, 44}, {8, 26, 40, 32, 44}, {9, 26, 40, 32, 44},
    };
    const BuildMap in = richMap();
    for (const Row& row : rows) {
        SCOPED_TRACE("version " + std::to_string(row.version));
        // A new capture for each row, so that errors() counts this version's messages alone.
        LogCapture cap;
        const std::vector<uint8_t> bytes = writeBuildMap(in, row.version);
        // Version 7, for example, gives 26 + 2 * (40 + 32 + 44) = 258 bytes.
        EXPECT_EQ(bytes.size(), row.header + 2 * (row.sector + row.wall + row.sprite));
        MemReader r;
        BuildMap out;
        ASSERT_EQ(readBytes(bytes, out, &r), 0) << cap.text;
        // Nothing may be left over: the reader has to consume exactly the bytes written.
        EXPECT_TRUE(memAtEnd(r));
        EXPECT_EQ(out.version, row.version);
        EXPECT_EQ(out.posX, in.posX);
        EXPECT_EQ(out.posY, in.posY);
        EXPECT_EQ(out.posZ, in.posZ);
        EXPECT_EQ(out.ang, in.ang);
        EXPECT_EQ(out.curSector, in.curSector);
        EXPECT_EQ(out.numSectors, 2);
        EXPECT_EQ(out.numWalls, 2);
        EXPECT_EQ(out.numSprites, 2);
        expectRecords(in, out, row.version);
        EXPECT_EQ(cap.errors(), 0);
    }
}

TEST(BuildMap, StatBytesZeroExtend) {
    // A stat byte of 0xFF in an 8-bit version is 0x00FF, not a sign-extended 0xFFFF.
    BuildMap in;
    addSector(in, {{0, 0}, {64, 0}, {64, 64}}, -1024, 0);
    in.sectors[0].ceilingStat = 0xFF;
    // 0x80 is the smallest byte with the sign bit set; sign extension would make it 0xFF80.
    in.sectors[0].floorStat = 0x80;
    in.walls[0].cstat = 0xFF;
    addSprite(in, 1, 1, 0, 0);
    in.sprites[0].cstat = 0xFF;
    for (int v : {3, 5}) {
        BuildMap out;
        ASSERT_EQ(readBytes(writeBuildMap(in, v), out), 0);
        EXPECT_EQ(out.sectors[0].ceilingStat, 0x00FF) << v;
        EXPECT_EQ(out.sectors[0].floorStat, 0x0080) << v;
        EXPECT_EQ(out.sprites[0].cstat, 0x00FF) << v;
        // Version 5 stores a wall's cstat in 16 bits, so only version 3 shows the widening of a
        // wall's byte.
        if (v == 3) {
            EXPECT_EQ(out.walls[0].cstat, 0x00FF);
        }
    }
}

TEST(BuildMap, CountLimits) {
    struct Row {
        const char* name;
        int version;
        int sectors, walls, sprites;  // counts written in the file
        const char* message;          // nullptr: the map reads
        // Offsets are built from the layout: 22 is the 20 bytes before the counts plus the sector
        // count. A bad wall count in version 9 is found after one 40-byte sector and its own 2
        // bytes, at 64.
        uint32_t cursorAfterFailure;  // where reading stopped
    };
    const Row rows[] = {
        {"limits accepted", 7, 1024, 8192, 4096, nullptr, 0},
        {"no sprites", 5, 1, 3, 0, nullptr, 0},
        {"v8 larger limits accepted", 8, 4096, 16384, 16384, nullptr, 0},
        {"v9 larger limits accepted", 9, 4096, 16384, 16384, nullptr, 0},
        {"v8 too many sectors", 8, 4097, 3, 0, "test.map has 4097 sectors, expected 1 to 4096", 22},
        {"v9 too many walls", 9, 1, 16385, 0, "test.map has 16385 walls, expected 1 to 16384",
         22 + 40 + 2},
        {"too many sectors", 5, 1025, 3, 0, "test.map has 1025 sectors, expected 1 to 1024", 22},
        {"no sectors", 7, 0, 3, 0, "test.map has 0 sectors, expected 1 to 1024", 22},
        {"negative sectors", 6, -1, 3, 0, "test.map has -1 sectors, expected 1 to 1024", 22},
        // Versions 3 and 4 read all three counts first: nothing of the records is read.
        {"v4 too many walls", 4, 1, 9000, 0, "test.map has 9000 walls, expected 1 to 8192", 26},
        {"v3 no walls", 3, 1, 0, 0, "test.map has 0 walls, expected 1 to 8192", 26},
        {"v4 too many sprites", 4, 1, 3, 4097, "test.map has 4097 sprites, expected 0 to 4096",
         26},
        {"negative sprites", 7, 1, 3, -5, "test.map has -5 sprites, expected 0 to 4096",
         22 + 40 + 2 + 3 * 32 + 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture cap;
        BuildMap in;
        addSector(in, {{0, 0}, {64, 0}, {64, 64}}, -1024, 0);
        // Accepted rows need real records behind their counts, so the vectors grow to match.
        // Rejected rows keep one sector and three walls, and only the counts in the header are
        // false.
        if (!row.message) {
            in.sectors.resize(row.sectors);
            in.walls.resize(row.walls);
            in.sprites.resize(row.sprites);
        }
        in.numSectors = static_cast<int16_t>(row.sectors);
        in.numWalls = static_cast<int16_t>(row.walls);
        in.numSprites = static_cast<int16_t>(row.sprites);
        MemReader r;
        BuildMap out;
        const int result = readBytes(writeBuildMap(in, row.version), out, &r);
        if (!row.message) {
            ASSERT_EQ(result, 0) << cap.text;
            EXPECT_EQ(out.sectors.size(), size_t(row.sectors));
            EXPECT_EQ(out.walls.size(), size_t(row.walls));
            EXPECT_EQ(out.sprites.size(), size_t(row.sprites));
            // resize keeps the triangle at the front, so its second wall still starts at x = 64.
            EXPECT_EQ(out.walls[1].x, 64);
            // With more than one sector the last one is a default record added by resize; with a
            // single sector it is the triangle's own and would not compare equal.
            if (row.sectors > 1) {
                EXPECT_EQ(diff(out.sectors.back(), BuildSector{}), "");
            }
            EXPECT_EQ(cap.errors(), 0);
            continue;
        }
        EXPECT_EQ(result, -1);
        EXPECT_TRUE(cap.has(row.message)) << cap.text;
        EXPECT_EQ(cap.errors(), 1);
        EXPECT_EQ(r.cursor, row.cursorAfterFailure);
        // A failed read must leave the map empty, including the version, even when sectors had
        // already been read before the bad count turned up.
        EXPECT_TRUE(out.sectors.empty() && out.walls.empty() && out.sprites.empty());
        EXPECT_EQ(out.numSectors, 0);
        EXPECT_EQ(out.version, 0);
    }
}

TEST(BuildMap, TruncatedFileReadsZeros) {
    // Cut inside the second wall: the rest of the walls read as zeros and the sprite count,
    // beyond the end, as 0.
    BuildMap in = richMap();
    std::vector<uint8_t> bytes = writeBuildMap(in, 7);
    // Keeps 140 bytes: 20 of header, the sector count, two sectors, the wall count, the first wall
    // and 4 bytes of the second, which is exactly its x.
    bytes.resize(22 + 2 * 40 + 2 + 32 + 4);
    LogCapture cap;
    BuildMap out;
    ASSERT_EQ(readBytes(bytes, out), 0) << cap.text;
    EXPECT_EQ(diff(out.walls[0], in.walls[0]), "");
    BuildWall partial;
    partial.x = in.walls[1].x;
    EXPECT_EQ(diff(out.walls[1], partial), "");
    // A count of 0 is allowed for sprites, so the cut file still reads successfully.
    EXPECT_EQ(out.numSprites, 0);
    EXPECT_TRUE(out.sprites.empty());
}

TEST(BuildMap, UnsupportedFiles) {
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Row rows[] = {
        {"version 10", {10, 0, 0, 0, 0, 0, 0, 0}},
        {"version 2", {2, 0, 0, 0}},
        {"empty file", {}},
        {"short magic", {'B', 'L'}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture cap;
        BuildMap out;
        // A stale value, to show that a failed read clears what the caller's map held before.
        out.numSectors = 9;  // emptied on entry
        EXPECT_EQ(readBytes(row.bytes, out), -1);
        EXPECT_TRUE(cap.has("test.map is not a supported Build map")) << cap.text;
        EXPECT_EQ(cap.errors(), 1);
        EXPECT_EQ(out.numSectors, 0);
    }
    LogCapture cap;
    MemReader r;
    memSet(r, {10, 0, 0, 0}, "x.map");
    BuildMap out;
    // Calls the versioned reader directly, because readBuildMap turns version 10 away with its
    // own, more general message.
    EXPECT_EQ(readBuildMapV3to7(r, out), -1);
    EXPECT_TRUE(cap.has("x.map is version 10, expected 3 to 9")) << cap.text;
}

// Checks the fixture helpers that other tests build on. Walls are numbered in the order added: 0
// to 3 for the first room, 4 to 6 for the hole, 7 to 10 for the second room.
TEST(BuildMap, RoomBuilderLinksWalls) {
    BuildMap m;
    const int a = addSector(m, {{0, 0}, {64, 0}, {64, 64}, {0, 64}}, -1024, 0);
    // Added before the second room, so its three walls directly follow the first room's four and
    // count towards that sector: wallNum is 7. The return value is the hole's first wall.
    const int hole = addHole(m, {{16, 16}, {16, 32}, {32, 32}});
    const int b = addSector(m, {{64, 0}, {128, 0}, {128, 64}, {64, 64}}, -1024, 0);
    // Wall 1 runs from (64, 0) to (64, 64) and wall 10 runs the opposite way, so the two are
    // joined in both directions.
    ASSERT_EQ(linkWallsAt(m, 64, 0, 64, 64), 0);
    EXPECT_EQ(m.sectors[a].wallNum, 7);
    EXPECT_EQ(hole, 4);
    EXPECT_EQ(m.walls[6].point2, 4);  // the hole closes on itself
    EXPECT_EQ(m.walls[1].nextWall, 10);
    EXPECT_EQ(m.walls[1].nextSector, b);
    EXPECT_EQ(m.walls[10].nextWall, 1);
    EXPECT_EQ(m.walls[10].nextSector, a);
    // No wall joins these two points, so nothing can be linked.
    EXPECT_EQ(linkWallsAt(m, 0, 0, 5, 5), -1);
    EXPECT_EQ(m.numWalls, 11);
}

// Monolith maps.

BuildMap monolithMap() {
    BuildMap m = richMap();
    // Extension records follow records whose extra is above 0 only.
    m.sectors[0].extra = 5, m.sectors[1].extra = -1;
    // Together the values cover both sides of the limit: 0 and negative numbers bring no
    // extension, 1 and up do. A record read after an extended one shows whether the extension was
    // skipped by its right length.
    m.walls[0].extra = 0, m.walls[1].extra = 7;
    m.sprites[0].extra = 1, m.sprites[1].extra = -300;
    // The copy has extra = 1 as well, so an extended sprite also follows one without an extension.
    // The new x tells it apart from the first.
    m.sprites.push_back(m.sprites[0]);
    m.sprites.back().x = 12345;
    m.numSprites = 3;
    return m;
}

TEST(MonolithMap, EveryVersionRoundTripsEveryField) {
    struct Row {
        int version;
        uint16_t skyExponent;
        // The revision feeds the key of the scrambled walls in 0x0700. The negative and the
        // largest value test that product where the sign matters or 32 bits are exceeded.
        int32_t revision;
    };
    const Row rows[] = {
        {0x0600, 0, 1},         {0x0603, 3, 0},          {0x0700, 3, 7},
        {0x0700, 1, -123457}, {0x0700, 5, 0x7FFFFFFF},
    };
    const BuildMap in = monolithMap();
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.version) + " sky " + std::to_string(row.skyExponent) +
                     " revision " + std::to_string(row.revision));
        LogCapture cap;
        MonolithWriteOptions opt;
        opt.skyExponent = row.skyExponent;
        opt.revision = row.revision;
        const std::vector<uint8_t> bytes = writeMonolithMap(in, row.version, opt);
        // One sector, one wall and two sprites have extensions of 60, 24 and 56 bytes, which makes
        // 472 bytes in total.
        const size_t records = 2 * 40 + 60 + 2 * 32 + 24 + 3 * 44 + 2 * 56;
        const size_t head = row.version == 0x0700 ? 43 + 128 : 43;
        // The sky block is 2 << skyExponent bytes: 2 for exponent 0, 16 for 3, 64 for 5. A 0x0700
        // file with exponent 3 is 171 + 16 + 472 = 659 bytes.
        EXPECT_EQ(bytes.size(), head + (size_t{2} << row.skyExponent) + records);
        MemReader r;
        BuildMap out;
        ASSERT_EQ(readBytes(bytes, out, &r), 0) << cap.text;
        EXPECT_TRUE(memAtEnd(r));
        EXPECT_EQ(out.version, row.version);
        EXPECT_EQ(out.posX, in.posX);
        EXPECT_EQ(out.posY, in.posY);
        EXPECT_EQ(out.posZ, in.posZ);
        EXPECT_EQ(out.ang, in.ang);
        EXPECT_EQ(out.curSector, in.curSector);
        EXPECT_EQ(out.numSprites, 3);
        // Passing 7 makes keptBy return the records unchanged, since these maps keep the full set
        // of fields.
        expectRecords(in, out, 7);
    }
}

TEST(MonolithMap, Version700IsScrambledWithKey4D) {
    // Header byte i is XORed with 0x4D + i; the first wall byte with (revision * 40) | 0x4D.
    BuildMap in;
    addSector(in, {{0, 0}, {64, 0}, {64, 64}}, 0, 0);
    // XOR with zero leaves the key itself in the file, so bytes 6 and 7 show it directly.
    in.posX = 0;
    MonolithWriteOptions opt;
    opt.revision = 3;
    const std::vector<uint8_t> bytes = writeMonolithMap(in, 0x0700, opt);
    EXPECT_EQ(bytes[6], 0x4D);
    EXPECT_EQ(bytes[7], 0x4E);
    // Skips the header, the 128 further bytes of 0x0700, a 2-byte sky block and one sector without
    // an extension: offset 213. The key there is 120 | 0x4D = 0x7D.
    const size_t firstWall = 43 + 128 + 2 + 40;
    EXPECT_EQ(bytes[firstWall], uint8_t((3 * 40) | 0x4D));  // x = 0
    BuildMap out;
    LogCapture cap;
    ASSERT_EQ(readBytes(bytes, out), 0) << cap.text;
    EXPECT_EQ(out.version, 1792);
    EXPECT_EQ(out.walls[1].x, 64);
}

TEST(MonolithMap, SkyBlockPastTheEndEndsAtTheEnd) {
    // 2^(e+1) beyond any file: the records read as zeros, and nothing computes an undefined value.
    for (int version : {0x0603, 0x0700}) {
        // The values straddle the limits of 32-bit arithmetic: 2 << 30 does not fit a signed int,
        // 2 << 31 not even an unsigned one, and a shift by 32 or more is undefined for a 32-bit
        // type.
        for (int e : {30, 31, 32, 1000, 65535}) {
            SCOPED_TRACE(std::to_string(version) + " exponent " + std::to_string(e));
            LogCapture cap;
            BuildMap in;
            // The heights -5 and 9 are not zero, so a sector read from the real record would
            // differ from the blank one expected below.
            addSector(in, {{0, 0}, {64, 0}, {64, 64}}, -5, 9);
            std::vector<uint8_t> bytes = writeMonolithMap(in, version);
            // The header block starts at offset 6, after signature and version, so its byte 16 is
            // file byte 22. In 0x0700 it has to be written scrambled, with the header key plus 16.
            const int key = version == 0x0700 ? kMonolithHeaderKey + 16 : 0;  // block byte 16
            bytes[22] = static_cast<uint8_t>((e ^ key) & 0xFF);
            bytes[23] = static_cast<uint8_t>(((e >> 8) ^ (key + 1)) & 0xFF);
            MemReader r;
            BuildMap out;
            ASSERT_EQ(readBytes(bytes, out, &r), 0) << cap.text;
            EXPECT_TRUE(memAtEnd(r));
            // The counts come from the header, ahead of the sky block, so the vectors still get
            // their full size.
            ASSERT_EQ(out.walls.size(), 3u);
            EXPECT_EQ(diff(out.sectors[0], BuildSector{}), "");
            EXPECT_EQ(diff(out.walls[1], BuildWall{}), "");
        }
    }
}

TEST(MonolithMap, RejectedFiles) {
    struct Row {
        const char* name;
        int version;
        int sectors, walls, sprites;
        const char* message;
        // Even an unknown version is refused only after the 43-byte header. In 0x0700 the counts
        // are checked after the 128 further bytes, hence 171.
        uint32_t cursorAfterFailure;
    };
    const Row rows[] = {
        {"version 7.02", 0x0702, 1, 3, 0, "m.map is version 7.2, expected 7.00, 6.03 or 6.00", 43},
        {"version 5.00", 0x0500, 1, 3, 0, "m.map is version 5.0, expected 7.00, 6.03 or 6.00", 43},
        {"no sectors", 0x0600, 0, 3, 0, "m.map has 0 sectors, expected 1 to 1024", 43},
        // Counts are unsigned 16-bit: 0xFFFF is 65535, not -1.
        {"sectors 0xFFFF", 0x0603, 0xFFFF, 3, 0, "m.map has 65535 sectors, expected 1 to 1024",
         43},
        {"too many walls", 0x0700, 1, 8193, 0, "m.map has 8193 walls, expected 1 to 8192",
         43 + 128},
        {"5000 sprites", 0x0603, 1, 3, 5000, "m.map has 5000 sprites, expected 0 to 4096", 43},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture cap;
        BuildMap in;
        addSector(in, {{0, 0}, {64, 0}, {64, 64}}, 0, 0);
        // 0xFFFF becomes -1 in the int16_t field but has the same 16 bits in the file, where the
        // reader takes them as 65535.
        in.numSectors = static_cast<int16_t>(row.sectors);
        in.numWalls = static_cast<int16_t>(row.walls);
        in.numSprites = static_cast<int16_t>(row.sprites);
        MemReader r;
        memSet(r, writeMonolithMap(in, row.version), "m.map");
        BuildMap out;
        EXPECT_EQ(readBuildMap(r, out), -1);
        EXPECT_TRUE(cap.has(row.message)) << cap.text;
        EXPECT_EQ(cap.errors(), 1);
        EXPECT_EQ(r.cursor, row.cursorAfterFailure);
        EXPECT_TRUE(out.sectors.empty() && out.walls.empty() && out.sprites.empty());
    }
    LogCapture cap;
    MemReader r;
    // The version bytes 0 and 6 form 0x0600, a supported one, so only the signature can be the
    // reason for the refusal. The Monolith reader is called directly to test its own check.
    memSet(r, {'B', 'L', 'N', 0x1A, 0, 6}, "m.map");
    BuildMap out;
    EXPECT_EQ(readMonolithMap(r, out), -1);
    EXPECT_TRUE(cap.has("m.map is not a Monolith map")) << cap.text;
}

TEST(MonolithMap, TruncatedRecordsReadAsZeros) {
    BuildMap in = monolithMap();
    std::vector<uint8_t> bytes = writeMonolithMap(in, 0x0700);
    // The extension is 60 bytes long and only 20 of them remain. The sector's own 40 bytes come
    // before it and must still read in full.
    bytes.resize(43 + 128 + 2 + 40 + 20);  // ends inside the first sector's extension
    LogCapture cap;
    BuildMap out;
    ASSERT_EQ(readBytes(bytes, out), 0) << cap.text;
    EXPECT_EQ(diff(out.sectors[0], in.sectors[0]), "");
    EXPECT_EQ(out.walls.size(), 2u);
    EXPECT_EQ(out.sprites.size(), 3u);
    // The written value was 12345, so 0 shows that the sprite was filled in past the end of the
    // data.
    EXPECT_EQ(out.sprites[2].x, 0);
}

}  // namespace
