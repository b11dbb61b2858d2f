// The outside checker of faces (fixtures/mapfaces, fixtures/doomdraw) on small generated levels and
// hand-written maps: the compiler's projection, Doom's wall parts and pegging, and the verdicts on
// a room whose walls are placed right, mirrored, misnamed or under a sky.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fixtures/archives.h"
#include "fixtures/compilercheck.h"
#include "fixtures/doomdraw.h"
#include "fixtures/doomwriter.h"
#include "fixtures/mapfaces.h"
#include "fixtures/runprogram.h"
#include "fixtures/tempfolder.h"

namespace {

// A TEXTURE1 lump holding only names and sizes (no patches).
std::vector<uint8_t> textureLump(const std::vector<std::pair<std::string, DoomTextureSize>>& textures) {
    std::vector<uint8_t> out(4 + 4 * textures.size());
    fixturePutU32(out, 0, uint32_t(textures.size()));
    for (size_t i = 0; i < textures.size(); ++i) {
        fixturePutU32(out, 4 + 4 * i, uint32_t(out.size()));
        std::vector<uint8_t> entry(22, 0);
        for (size_t k = 0; k < textures[i].first.size() && k < 8; ++k) entry[k] = uint8_t(textures[i].first[k]);
        fixturePutU16(entry, 12, uint16_t(textures[i].second.width));
        fixturePutU16(entry, 14, uint16_t(textures[i].second.height));
        out.insert(out.end(), entry.begin(), entry.end());
    }
    return out;
}

DoomDrawWad wadOf(const DoomLevel& level) {
    const DoomLumps l = writeDoomLumps(level, false);
    const std::vector<uint8_t> bytes = makeWad({{"TEXTURE1", textureLump({{"STARTAN3", {128, 64}},
                                                                           {"BIGDOOR2", {128, 128}},
                                                                           {"STEP6", {32, 16}},
                                                                           {"MIDGRATE", {64, 64}}})},
                                                {"E1M1", {}},
                                                {"THINGS", {}},
                                                {"LINEDEFS", l.lineDefs},
                                                {"SIDEDEFS", l.sideDefs},
                                                {"VERTEXES", l.vertexes},
                                                {"SEGS", {}},
                                                {"SSECTORS", {}},
                                                {"NODES", {}},
                                                {"SECTORS", l.sectors}});
    DoomDrawWad wad;
    std::string error;
    EXPECT_EQ(readDoomDrawWad(bytes, wad, error), 0) << error;
    return wad;
}

// Plane lines of the box [a, b], outward normals: top, bottom, +x, -x, +y, -y; `fields[k]` follows
// the points of face k (texture and the five numbers, and the three integers in Quake II).
std::string box(const double a[3], const double b[3], const std::vector<std::string>& fields) {
    auto pt = [](double x, double y, double z) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "( %g %g %g ) ", x, y, z);
        return std::string(buf);
    };
    const std::string lines[6] = {
        pt(b[0], a[1], b[2]) + pt(a[0], a[1], b[2]) + pt(a[0], b[1], b[2]),
        pt(a[0], b[1], a[2]) + pt(a[0], a[1], a[2]) + pt(b[0], a[1], a[2]),
        pt(b[0], b[1], a[2]) + pt(b[0], a[1], a[2]) + pt(b[0], a[1], b[2]),
        pt(a[0], a[1], b[2]) + pt(a[0], a[1], a[2]) + pt(a[0], b[1], a[2]),
        pt(a[0], b[1], b[2]) + pt(a[0], b[1], a[2]) + pt(b[0], b[1], a[2]),
        pt(b[0], a[1], a[2]) + pt(a[0], a[1], a[2]) + pt(a[0], a[1], b[2]),
    };
    std::string out = "{\n";
    for (int k = 0; k < 6; ++k) out += lines[k] + fields[size_t(k)] + "\n";
    return out + "}\n";
}

enum Face { Top, Bottom, PlusX, MinusX, PlusY, MinusY };

// A brush of caulk but for face `which`.
std::string slab(double x0, double y0, double z0, double x1, double y1, double z1, Face which,
                 const std::string& field, bool quake2) {
    const double a[3] = {x0, y0, z0}, b[3] = {x1, y1, z1};
    std::vector<std::string> fields(6, quake2 ? "caulk 0 0 0 1 1 0 0 0" : "caulk 0 0 0 1 1");
    fields[which] = field;
    return box(a, b, fields);
}

// One square room, 0..128 on both axes, floor 0, ceiling 128; its four one-sided lines run
// clockwise seen from above (west, north, east, south), each with STARTAN3 at offsets 16 and 8.
DoomLevel room(const std::string& ceilingFlat, const std::string& floorFlat = "FLOOR4_8") {
    DoomLevel level;
    const int s = addDoomSector(level, 0, 128, floorFlat, ceilingFlat);
    const int side = addDoomSide(level, s, "STARTAN3");
    level.sideDefs[size_t(side)].xOffset = 16;
    level.sideDefs[size_t(side)].yOffset = 8;
    const int v[4] = {addDoomVertex(level, 0, 0), addDoomVertex(level, 0, 128), addDoomVertex(level, 128, 128),
                      addDoomVertex(level, 128, 0)};
    for (int k = 0; k < 4; ++k) addDoomLine(level, v[k], v[(k + 1) % 4], side);
    return level;
}

// The map of the room: floor, ceiling and four wall slabs whose inner faces carry `walls[k]`.
// With `wholeCeiling` every face of the ceiling brush carries `ceiling`.
std::string roomMap(const std::vector<std::string>& walls, const std::string& floor, const std::string& ceiling,
                    bool quake2, bool wholeCeiling = false) {
    std::string out = "{\n\"classname\" \"worldspawn\"\n";
    out += slab(-16, -16, -16, 144, 144, 0, Top, floor, quake2);
    if (wholeCeiling) {
        const double a[3] = {-16, -16, 128}, b[3] = {144, 144, 144};
        out += box(a, b, std::vector<std::string>(6, ceiling));
    } else {
        out += slab(-16, -16, 128, 144, 144, 144, Bottom, ceiling, quake2);
    }
    out += slab(-16, 0, 0, 0, 128, 128, PlusX, walls[0], quake2);
    out += slab(0, 128, 0, 128, 144, 128, MinusY, walls[1], quake2);
    out += slab(128, 0, 0, 144, 128, 128, MinusX, walls[2], quake2);
    out += slab(0, -16, 0, 128, 0, 128, PlusY, walls[3], quake2);
    return out + "}\n";
}

DoomLevelCheck checkRoom(const std::string& ceilingFlat, const std::vector<std::string>& walls,
                         const std::string& floor, const std::string& ceiling, bool quake2,
                         bool wholeCeiling = false, const std::string& floorFlat = "FLOOR4_8") {
    const DoomDrawWad wad = wadOf(room(ceilingFlat, floorFlat));
    EXPECT_EQ(wad.levels.size(), 1u);
    MapFaces faces;
    std::string error;
    EXPECT_EQ(readMapFaces(roomMap(walls, floor, ceiling, quake2, wholeCeiling), faces, error), 0) << error;
    EXPECT_EQ(faces.quake2, quake2);
    return checkDoomFaces(wad.levels.at(0), wad, faces);
}

}  // namespace

// The compiler's projection, worked by hand from its rule: axis plane, rotation, scale, shift.
TEST(FaceCheck, ProjectionFollowsTheCompilersRule) {
    struct Case {
        const char* what;
        MapVec normal;
        double rotation, scaleX, scaleY;
        MapVec sAxis, tAxis;
    };
    const double h = std::sqrt(0.5);
    const Case cases[] = {
        {"floor", {0, 0, 1}, 0, 1, 1, {1, 0, 0}, {0, -1, 0}},
        {"ceiling", {0, 0, -1}, 0, 1, 1, {1, 0, 0}, {0, -1, 0}},
        {"wall facing +x", {1, 0, 0}, 0, 1, 1, {0, 1, 0}, {0, 0, -1}},
        {"wall facing -x", {-1, 0, 0}, 0, 1, 1, {0, 1, 0}, {0, 0, -1}},
        {"wall facing -y", {0, -1, 0}, 0, 1, 1, {1, 0, 0}, {0, 0, -1}},
        {"wall at 30 degrees off +x", {std::cos(M_PI / 6), std::sin(M_PI / 6), 0}, 0, 1, 1, {0, 1, 0}, {0, 0, -1}},
        {"45 degrees: the earlier axis plane (x) wins", {h, h, 0}, 0, 1, 1, {0, 1, 0}, {0, 0, -1}},
        {"45 degrees the other way", {h, -h, 0}, 0, 1, 1, {0, 1, 0}, {0, 0, -1}},
        {"steep slope stays a floor", {0.6, 0, 0.8}, 0, 1, 1, {1, 0, 0}, {0, -1, 0}},
        {"floor turned 90", {0, 0, 1}, 90, 1, 1, {0, 1, 0}, {1, 0, 0}},
        {"wall scaled 2 by 0.5, mirrored", {0, 1, 0}, 0, -2, 0.5, {-0.5, 0, 0}, {0, 0, -2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MapVec s, t;
        mapTextureAxes(c.normal, c.rotation, c.scaleX, c.scaleY, s, t);
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(s[a], c.sAxis[a], 1e-12);
            EXPECT_NEAR(t[a], c.tAxis[a], 1e-12);
        }
    }
    // Shift, read from a face line: a wall facing -y with offsets 16 and 136 shows at (40, 0, 100)
    // texel (40 + 16, -100 + 136).
    MapFaces faces;
    std::string error;
    const std::string map = "{\n\"classname\" \"worldspawn\"\n" +
                            slab(0, 128, 0, 128, 144, 128, MinusY, "/startan3 16 136 0 1 1 0 0 0", true) + "}\n";
    ASSERT_EQ(readMapFaces(map, faces, error), 0) << error;
    ASSERT_EQ(faces.faces.size(), 6u);
    MapFaceHit hit;
    ASSERT_TRUE(mapFaceHit(faces, {40, 127, 100}, {0, 1, 0}, 0, 2, hit));
    EXPECT_EQ(mapFaceBaseName(*hit.face), "startan3");
    EXPECT_NEAR(hit.t, 1, 1e-9);
    const MapTexel st = mapFaceTexel(*hit.face, hit.point);
    EXPECT_NEAR(st.s, 56, 1e-9);
    EXPECT_NEAR(st.t, 36, 1e-9);
    // From behind (inside the slab, looking out) there is no face turned towards the ray.
    EXPECT_FALSE(mapFaceHit(faces, {40, 129, 100}, {0, -1, 0}, 0, 2, hit));
}

// Doom's parts and pegging on the two rooms of the fixture (sector 0: floor 0, ceiling 128;
// sector 1: floor 16, ceiling 112; the door line from (128, 0) to (128, -128)): the texel at two
// points of each part of the door line, worked out by hand from the renderer's rules.
TEST(FaceCheck, DoomPartsFollowThePeggingRules) {
    struct Case {
        const char* what;
        int flags, yOffset;
        bool skyBoth;
        std::string middle;
        DoomPartKind kind;
        bool sky;
        double zBottom, zTop;
        double along[2], z[2], u[2], v[2];
    };
    // The front side faces sector 0 (x < 128); it runs from (128, 0), its x offset is 3.
    const Case cases[] = {
        {"upper pegged: bottom at the lower ceiling", 4, 0, false, "-", DoomPartKind::Upper, false, 112, 128,
         {0, 100}, {112, 128}, {3, 103}, {128, 112}},
        {"upper unpegged: top at the own ceiling", 4 | 8, 5, false, "-", DoomPartKind::Upper, false, 112, 128,
         {10, 50}, {128, 120}, {13, 53}, {5, 13}},
        {"lower pegged: top at the higher floor", 4, 0, false, "-", DoomPartKind::Lower, false, 0, 16,
         {0, 64}, {16, 0}, {3, 67}, {0, 16}},
        {"lower unpegged: as if its top were at the own ceiling", 4 | 16, -4, false, "-", DoomPartKind::Lower,
         false, 0, 16, {0, 64}, {16, 0}, {3, 67}, {108, 124}},
        {"lower unpegged under two sky ceilings: from the other ceiling", 4 | 16, 0, true, "-",
         DoomPartKind::Lower, false, 0, 16, {0, 64}, {16, 0}, {3, 67}, {96, 112}},
        {"upper between two sky ceilings is sky", 4, 0, true, "-", DoomPartKind::Upper, true, 112, 128,
         {0, 0}, {112, 112}, {3, 3}, {128, 128}},
        {"masked pegged: from the lower ceiling down once", 4, 0, false, "MIDGRATE", DoomPartKind::Masked, false,
         48, 112, {0, 1}, {112, 48}, {3, 4}, {0, 64}},
        {"masked unpegged: up from the higher floor", 4 | 16, 0, false, "MIDGRATE", DoomPartKind::Masked, false,
         16, 80, {0, 1}, {80, 16}, {3, 4}, {0, 64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DoomLevel level = doomTwoRooms();
        level.lineDefs[6].lineFlags = int16_t(c.flags);
        DoomSideDef& front = level.sideDefs[size_t(level.lineDefs[6].rightSide)];
        front.xOffset = 3;
        front.yOffset = int16_t(c.yOffset);
        front.middleTexture = c.middle;
        if (c.skyBoth) level.sectors[0].ceilingFlat = "F_SKY1";
        const DoomDrawWad wad = wadOf(level);
        ASSERT_EQ(wad.levels.size(), 1u);
        std::vector<DoomWallPart> door;
        for (const DoomWallPart& p : doomWallParts(wad.levels[0], wad))
            if (p.line == 6) door.push_back(p);
        // Front: the upper, the lower and perhaps the mask; the back side (higher floor, lower
        // ceiling) shows nothing.
        const DoomWallPart* part = nullptr;
        for (const DoomWallPart& p : door) {
            EXPECT_EQ(p.side, 0);
            if (p.kind == c.kind) part = &p;
        }
        EXPECT_EQ(door.size(), c.middle == "-" ? 2u : 3u);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->sky, c.sky);
        EXPECT_DOUBLE_EQ(part->zBottom, c.zBottom);
        EXPECT_DOUBLE_EQ(part->zTop, c.zTop);
        EXPECT_DOUBLE_EQ(part->x0, 128);
        EXPECT_DOUBLE_EQ(part->y0, 0);
        EXPECT_DOUBLE_EQ(part->nx, -1);  // towards sector 0
        for (int k = 0; k < 2; ++k) {
            double u, v;
            doomPartTexel(*part, c.along[k], c.z[k], u, v);
            EXPECT_DOUBLE_EQ(u, c.u[k]) << "point " << k;
            EXPECT_DOUBLE_EQ(v, c.v[k]) << "point " << k;
        }
    }
    // Where the other sector's ceiling lies below its floor, the upper keeps the rows both would
    // cover: upper 48..128, lower 0..48 (not 0..64).
    {
        DoomLevel inverted = doomTwoRooms();
        inverted.sectors[1].floorHeight = 64;
        inverted.sectors[1].ceilingHeight = 48;
        const DoomDrawWad wad = wadOf(inverted);
        int seen = 0;
        for (const DoomWallPart& p : doomWallParts(wad.levels[0], wad)) {
            if (p.line != 6) continue;
            ++seen;
            EXPECT_EQ(p.side, 0);
            EXPECT_DOUBLE_EQ(p.kind == DoomPartKind::Upper ? p.zBottom : p.zTop, 48);
        }
        EXPECT_EQ(seen, 2);
    }
    // A line without the two-sided flag draws its sides as one-sided middles, and the sector
    // test finds points on either side of the door line.
    DoomLevel level = doomTwoRooms();
    level.lineDefs[6].lineFlags = 1;
    const DoomDrawWad wad = wadOf(level);
    int middles = 0;
    for (const DoomWallPart& p : doomWallParts(wad.levels[0], wad)) middles += p.kind == DoomPartKind::Middle;
    EXPECT_EQ(middles, 8);
    EXPECT_TRUE(doomPointInSector(wad.levels[0], 0, 100, -64));
    EXPECT_FALSE(doomPointInSector(wad.levels[0], 0, 150, -64));
    EXPECT_TRUE(doomPointInSector(wad.levels[0], 1, 150, -64));
}

// The room measured whole: walls placed as Doom places them count as placed, mirrored ones and a
// wrong name do not; floors on the 64-grid; the sky in both flavours.
TEST(FaceCheck, ARoomIsMeasuredRightMirroredMisnamedAndUnderTheSky) {
    // u = distance from the side's start + 16; v = 128 + 8 - z. West (x = 0, running +y) and north
    // (y = 128, running +x) follow their axes; east and south run against them: scale -1.
    const std::vector<std::string> right = {"startan3 16 136 0 1 1", "startan3 16 136 0 1 1",
                                            "startan3 144 136 0 -1 1", "startan3 144 136 0 -1 1"};
    const std::vector<std::string> mirrored = {"startan3 16 136 0 1 1", "startan3 16 136 0 1 1",
                                               "startan3 16 136 0 1 1", "startan3 16 136 0 1 1"};
    std::vector<std::string> misnamed = right;
    misnamed[2] = "startan2 144 136 0 -1 1";
    std::vector<std::string> lowPlaced = right;
    lowPlaced[0] = "startan3 16 0 0 1 1";

    DoomLevelCheck c = checkRoom("CEIL3_5", right, "f_floor4_8 0 0 0 1 1", "f_ceil3_5 0 0 0 1 1", false);
    EXPECT_EQ(c.parts, 4);
    EXPECT_EQ(c.found, 4);
    EXPECT_EQ(c.rightName, 4);
    EXPECT_EQ(c.knownSize, 4);
    EXPECT_EQ(c.placed, 4);
    EXPECT_EQ(c.scaled, 4);
    EXPECT_EQ(c.mirrored, 0);
    EXPECT_EQ(c.flats, 2);
    EXPECT_EQ(c.flatsPlaced, 2);
    EXPECT_EQ(c.skySectors, 0);
    EXPECT_TRUE(c.examples.empty());

    c = checkRoom("CEIL3_5", mirrored, "f_floor4_8 0 0 0 1 1", "f_ceil3_5 0 0 0 1 1", false);
    EXPECT_EQ(c.rightName, 4);
    EXPECT_EQ(c.placed, 2);
    EXPECT_EQ(c.scaled, 2);
    EXPECT_EQ(c.mirrored, 2);
    ASSERT_EQ(c.examples.size(), 2u);
    EXPECT_NE(c.examples[0].find("linedef 2 side 0 middle STARTAN3"), std::string::npos) << c.examples[0];

    c = checkRoom("CEIL3_5", misnamed, "f_floor4_8 0 0 0 1 1", "f_ceil3_5 0 0 0 1 1", false);
    EXPECT_EQ(c.rightName, 3);
    EXPECT_EQ(c.placed, 3);
    c = checkRoom("CEIL3_5", lowPlaced, "f_floor4_8 0 0 0 1 1", "f_ceil3_5 0 0 0 1 1", false);
    EXPECT_EQ(c.placed, 3);
    EXPECT_EQ(c.scaled, 4);
    // Twice the size across: neither placed nor scaled, not mirrored.
    std::vector<std::string> stretched = right;
    stretched[1] = "startan3 16 136 0 2 1";
    c = checkRoom("CEIL3_5", stretched, "f_floor4_8 0 0 0 1 1", "f_ceil3_5 0 0 0 1 1", false);
    EXPECT_EQ(c.placed, 3);
    EXPECT_EQ(c.scaled, 3);
    EXPECT_EQ(c.mirrored, 0);

    // Flats: shifted off the 64-grid, or turned, they are misplaced; another flat is misnamed.
    c = checkRoom("CEIL3_5", right, "f_floor4_8 8 0 0 1 1", "f_ceil3_5 0 0 90 1 1", false);
    EXPECT_EQ(c.flatsRightName, 2);
    EXPECT_EQ(c.flatsPlaced, 0);
    c = checkRoom("CEIL3_5", right, "f_floor4_8 64 -128 0 1 1", "f_flat1 0 0 0 1 1", false);
    EXPECT_EQ(c.flatsRightName, 1);
    EXPECT_EQ(c.flatsPlaced, 1);

    // Sky: Quake I by name on every face of the brush, Quake II by surface flag 4 on the face
    // whatever the name.
    std::vector<std::string> right2;
    for (const std::string& w : right) right2.push_back("e1/" + w + " 0 0 0");
    c = checkRoom("F_SKY1", right, "f_floor4_8 0 0 0 1 1", "sky1 0 0 0 1 1", false, true);
    EXPECT_EQ(c.skySectors, 1);
    EXPECT_EQ(c.skySectorsRight, 1);
    EXPECT_EQ(c.flats, 1);  // only the floor
    EXPECT_EQ(c.placed, 4);
    c = checkRoom("F_SKY1", right, "f_floor4_8 0 0 0 1 1", "sky1 0 0 0 1 1", false);  // caulk beside
    EXPECT_EQ(c.skySectorsRight, 0);
    c = checkRoom("F_SKY1", right, "f_floor4_8 0 0 0 1 1", "f_f_sky1 0 0 0 1 1", false);
    EXPECT_EQ(c.skySectorsRight, 0);
    c = checkRoom("F_SKY1", right2, "e1/f_floor4_8 0 0 0 1 1 0 0 0", "e1/f_f_sky1 0 0 0 1 1 0 4 0", true);
    EXPECT_EQ(c.skySectorsRight, 1);
    EXPECT_EQ(c.placed, 4);
    EXPECT_EQ(c.flatsPlaced, 1);
    c = checkRoom("F_SKY1", right2, "e1/f_floor4_8 0 0 0 1 1 0 0 0", "e1/sky1 0 0 0 1 1 0 0 0", true);
    EXPECT_EQ(c.skySectorsRight, 0);
    // A floor of the sky flat is sky too, and no longer a flat.
    c = checkRoom("CEIL3_5", right2, "e1/sky1 0 0 0 1 1 0 4 0", "e1/f_ceil3_5 0 0 0 1 1 0 0 0", true, false,
                  "F_SKY1");
    EXPECT_EQ(c.skyFloors, 1);
    EXPECT_EQ(c.skyFloorsRight, 1);
    EXPECT_EQ(c.skySectors, 0);
    EXPECT_EQ(c.flats, 1);
    EXPECT_EQ(c.flatsPlaced, 1);
    c = checkRoom("CEIL3_5", right2, "e1/f_f_sky1 0 0 0 1 1 0 0 0", "e1/f_ceil3_5 0 0 0 1 1 0 0 0", true, false,
                  "F_SKY1");
    EXPECT_EQ(c.skyFloorsRight, 0);

    // A wall missing from the map is not found.
    std::string map = roomMap(right, "f_floor4_8 0 0 0 1 1", "f_ceil3_5 0 0 0 1 1", false);
    const std::string west = slab(-16, 0, 0, 0, 128, 128, PlusX, right[0], false);
    map.erase(map.find(west), west.size());
    const DoomDrawWad wad = wadOf(room("CEIL3_5"));
    MapFaces faces;
    std::string error;
    ASSERT_EQ(readMapFaces(map, faces, error), 0) << error;
    c = checkDoomFaces(wad.levels[0], wad, faces);
    EXPECT_EQ(c.found, 3);
    EXPECT_EQ(c.rightName, 3);
}

namespace {

// One plane line through `q` with outward normal along `n`, from two tangents whose cross
// product is n.
std::string planeLine(const MapVec& q, const MapVec& t1, const MapVec& t2, const std::string& field) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "( %.6f %.6f %.6f ) ( %.6f %.6f %.6f ) ( %.6f %.6f %.6f ) ", q[0] + t1[0],
                  q[1] + t1[1], q[2] + t1[2], q[0], q[1], q[2], q[0] + t2[0], q[1] + t2[1], q[2] + t2[2]);
    return buf + field + "\n";
}

// A map holding, for every part Doom draws, a slab one unit thick behind it whose front face
// carries the part's texture placed by the rule of the standard format: the s axis is the world
// axis the face projects on (y for faces nearer the x axis, x otherwise), so the scale across is
// the wall direction's component along that axis and the shift moves the start vertex to the x
// offset; down, t = v0 - z.
// Masked parts go into an entity of class `maskClass` when one is given, their names after
// `maskPrefix`.
std::string placedMap(const std::vector<DoomWallPart>& parts, const std::string& maskClass = "",
                      const std::string& maskPrefix = "") {
    std::string out = "{\n\"classname\" \"worldspawn\"\n", masks;
    for (const DoomWallPart& p : parts) {
        const bool mask = p.kind == DoomPartKind::Masked;
        std::string& to = mask && !maskClass.empty() ? masks : out;
        const double len = std::hypot(p.x1 - p.x0, p.y1 - p.y0);
        const double dx = (p.x1 - p.x0) / len, dy = (p.y1 - p.y0) / len;
        const bool alongY = std::fabs(p.nx) >= std::fabs(p.ny);  // the face projects on x = const
        const double sx = alongY ? dy : dx;
        const double shift = p.uStart - (alongY ? p.y0 : p.x0) / sx;
        char field[160];
        std::snprintf(field, sizeof field, "%s%s %.6f %.6f 0 %.9f 1", mask ? maskPrefix.c_str() : "",
                      doomExpectedWallName(p.texture).c_str(), shift, p.vTop, sx);
        const MapVec front = {p.x0, p.y0, p.zBottom}, back = {p.x0 - p.nx, p.y0 - p.ny, p.zBottom};
        const MapVec end = {p.x1, p.y1, p.zTop};
        const MapVec up = {0, 0, 1}, along = {dx, dy, 0};
        to += "{\n";
        to += planeLine(front, up, {p.ny, -p.nx, 0}, field);                   // faces the sector
        to += planeLine(back, {-dx, -dy, 0}, up, "caulk 0 0 0 1 1");           // the back
        to += planeLine(front, up, {-p.nx, -p.ny, 0}, "caulk 0 0 0 1 1");      // start end
        to += planeLine(end, {-p.nx, -p.ny, 0}, up, "caulk 0 0 0 1 1");        // far end
        to += planeLine(end, along, {-p.nx, -p.ny, 0}, "caulk 0 0 0 1 1");     // top
        to += planeLine(front, {-p.nx, -p.ny, 0}, along, "caulk 0 0 0 1 1");  // bottom
        to += "}\n";
    }
    out += "}\n";
    if (!maskClass.empty()) out += "{\n\"classname\" \"" + maskClass + "\"\n" + masks + "}\n";
    return out;
}

}  // namespace

// Walls at any angle placed by the standard format's rule are measured placed; the same map with
// the scale across left at 1 is not (but for the walls that run along an axis).
TEST(FaceCheck, AMapPlacedByTheRuleIsMeasuredPlacedAtAnyAngle) {
    DoomLevel level = doomTwoRooms();
    level.vertexes[5].x = -74;  // the wall from (-74, -128) to (0, 0) runs at 60 degrees
    level.vertexes[0].y = 40;   // and the one from (0, 40) to (128, 0) at about -17
    level.lineDefs[6].lineFlags = 4 | 16;
    for (DoomSideDef& s : level.sideDefs) s.xOffset = 5, s.yOffset = -3;
    const DoomDrawWad wad = wadOf(level);
    ASSERT_EQ(wad.levels.size(), 1u);
    const std::vector<DoomWallPart> parts = doomWallParts(wad.levels[0], wad);
    ASSERT_EQ(parts.size(), 8u);  // six walls, the upper and the lower of the door
    MapFaces faces;
    std::string error;
    const std::string map = placedMap(parts);
    ASSERT_EQ(readMapFaces(map, faces, error), 0) << error;
    ASSERT_EQ(faces.faces.size(), 6 * parts.size());
    DoomLevelCheck c = checkDoomFaces(wad.levels[0], wad, faces);
    EXPECT_EQ(c.parts, 8);
    EXPECT_EQ(c.rightName, 8);
    EXPECT_EQ(c.knownSize, 8);
    EXPECT_EQ(c.placed, 8);
    EXPECT_EQ(c.scaled, 8);
    EXPECT_EQ(c.mirrored, 0);
    for (const std::string& e : c.examples)  // the map has no floors or ceilings
        if (e.rfind("linedef", 0) == 0) ADD_FAILURE() << e;

    std::string unscaled;
    for (size_t at = 0, next; at < map.size(); at = next + 1) {
        next = map.find('\n', at);
        std::string line = map.substr(at, next - at);
        const size_t tail = line.rfind(" 0 ");
        if (line.find("caulk") == std::string::npos && tail != std::string::npos && line[0] == '(')
            line = line.substr(0, tail) + " 0 1 1";
        unscaled += line + "\n";
    }
    ASSERT_EQ(readMapFaces(unscaled, faces, error), 0) << error;
    c = checkDoomFaces(wad.levels[0], wad, faces);
    EXPECT_EQ(c.rightName, 8);
    EXPECT_LT(c.scaled, 8);
    EXPECT_LT(c.placed, 8);
}

// Masks: the right entity for the line's flag and a cut-out texture, or not.
TEST(FaceCheck, MasksAreMeasuredByEntityAndCutOut) {
    struct Case {
        const char* what;
        int lineFlags;
        std::string maskClass, prefix;
        int entity, cutOut;
    };
    const Case cases[] = {
        {"passable: func_illusionary, cut out", 4, "func_illusionary", "{", 1, 1},
        {"impassable: func_wall, cut out", 4 | 1, "func_wall", "{", 1, 1},
        {"impassable as func_illusionary", 4 | 1, "func_illusionary", "{", 0, 1},
        {"a world brush, solid texture", 4, "", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DoomLevel level = doomTwoRooms();
        level.lineDefs[6].lineFlags = int16_t(c.lineFlags);
        level.sideDefs[size_t(level.lineDefs[6].rightSide)].middleTexture = "MIDGRATE";
        const DoomDrawWad wad = wadOf(level);
        MapFaces faces;
        std::string error;
        ASSERT_EQ(readMapFaces(placedMap(doomWallParts(wad.levels[0], wad), c.maskClass, c.prefix), faces, error), 0)
            << error;
        const DoomLevelCheck check = checkDoomFaces(wad.levels[0], wad, faces);
        EXPECT_EQ(check.masks, 1);
        EXPECT_EQ(check.masksEntity, c.entity);
        EXPECT_EQ(check.masksCutOut, c.cutOut);
        EXPECT_EQ(check.placed, 9);
    }
    // Quake II: the alpha-test flag, whatever the name.
    MapFaces faces;
    std::string error;
    const std::string map = "{\n\"classname\" \"func_wall\"\n" +
                            slab(0, 128, 0, 128, 144, 128, MinusY, "e1/midgrate 0 0 0 1 1 0 33554432 0", true) +
                            "}\n";
    ASSERT_EQ(readMapFaces(map, faces, error), 0) << error;
    MapFaceHit hit;
    ASSERT_TRUE(mapFaceHit(faces, {40, 127, 100}, {0, 1, 0}, 0, 2, hit));
    EXPECT_TRUE(mapFaceIsCutOut(*hit.face));
    EXPECT_EQ(hit.face->classname, "func_wall");
}

namespace {

float floatAt(const std::vector<uint8_t>& b, size_t at) {
    float f;
    std::memcpy(&f, b.data() + at, 4);
    return f;
}
int32_t intAt(const std::vector<uint8_t>& b, size_t at) {
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// One face of a compiled Quake I BSP: its outward normal and its texture vectors (s and t, each
// x y z shift).
struct BspFace {
    double normal[3];
    double vecs[2][4];
};

// The faces of a version 29 BSP: planes (lump 1, 20 bytes), texinfo (lump 6, 40 bytes), faces
// (lump 7, 20 bytes: plane u16, side u16, first edge, edge count u16, texinfo u16, ...).
std::vector<BspFace> bspFaces(const std::vector<uint8_t>& b) {
    std::vector<BspFace> out;
    if (b.size() < 124 || intAt(b, 0) != 29) return out;
    auto lump = [&](int k, size_t& at, size_t& size) {
        at = size_t(intAt(b, 4 + 8 * k));
        size = size_t(intAt(b, 8 + 8 * k));
        return at + size <= b.size();
    };
    size_t pa, ps, ta, ts, fa, fs;
    if (!lump(1, pa, ps) || !lump(6, ta, ts) || !lump(7, fa, fs)) return out;
    for (size_t f = fa; f + 20 <= fa + fs; f += 20) {
        const size_t plane = size_t(b[f] | b[f + 1] << 8), side = size_t(b[f + 2] | b[f + 3] << 8);
        const size_t info = size_t(b[f + 10] | b[f + 11] << 8);
        if (20 * plane + 20 > ps || 40 * info + 40 > ts) continue;
        BspFace face;
        for (int a = 0; a < 3; ++a) face.normal[a] = (side ? -1 : 1) * floatAt(b, pa + 20 * plane + 4 * a);
        for (int i = 0; i < 2; ++i)
            for (int k = 0; k < 4; ++k) face.vecs[i][k] = floatAt(b, ta + 40 * info + 16 * i + 4 * k);
        out.push_back(face);
    }
    return out;
}

}  // namespace

// The projection against the real compiler, when it is at hand: a brush with faces along the
// axes, at 45 degrees (ties), at 30 degrees and sloped, each with its own shift, rotation and
// scales, is compiled, and every face's texture vectors in the BSP are the checker's.
TEST(FaceCheck, ProjectionAgreesWithTheRealCompiler) {
    const std::string qbsp = compilerBinary();
    if (qbsp.empty()) GTEST_SKIP() << "no map compiler at hand (set TESS_QBSP_CHECK or add ../shared/tools)";
    // Planes by outward normal through points on them; each line gets its own texture numbers.
    struct Face {
        MapVec normal, point;
        const char* fields;
    };
    const double c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
    const std::vector<Face> brush = {
        {{0, 0, 1}, {0, 0, 64}, "top 16 -8 90 2 0.5"},
        {{0, 0, -1}, {0, 0, 0}, "bottom 3 5 30 1 1"},
        {{1, 0, 0}, {128, 0, 0}, "east 7 9 0 -1 1"},
        {{-1, 0, 0}, {-128, 0, 0}, "west 0 0 180 1 2"},
        {{0, 1, 0}, {0, 128, 0}, "north 12 34 0 0.75 1"},
        {{0, -1, 0}, {0, -128, 0}, "south -5 0 270 1 -1"},
        {{1, 1, 0}, {100, 100, 0}, "ne 1 2 0 0.7071067811865476 1"},
        {{1, -1, 0}, {100, -100, 0}, "se 4 8 0 1 1"},
        {{-1, 1, 0}, {-100, 100, 0}, "nw 0 0 45 1 1"},
        {{-c30, -s30, 0}, {-110, -64, 0}, "sw30 9 0 0 0.8660254037844386 1"},
        {{0.3, 0, 0.9}, {100, 0, 40}, "slope 0 0 0 1 1"},
    };
    std::string map = "{\n\"classname\" \"worldspawn\"\n{\n";
    for (const Face& f : brush) {
        // Points p0 p1 p2 with (p0 - p1) x (p2 - p1) along the normal.
        const MapVec n = f.normal;
        const MapVec t1 = std::fabs(n[2]) < 0.5 ? MapVec{-n[1], n[0], 0} : MapVec{n[2], 0, -n[0]};  // across n
        const MapVec t2 = {n[1] * t1[2] - n[2] * t1[1], n[2] * t1[0] - n[0] * t1[2], n[0] * t1[1] - n[1] * t1[0]};
        char buf[256];
        std::snprintf(buf, sizeof buf, "( %.4f %.4f %.4f ) ( %.4f %.4f %.4f ) ( %.4f %.4f %.4f ) %s\n",
                      f.point[0] + 64 * t1[0], f.point[1] + 64 * t1[1], f.point[2] + 64 * t1[2], f.point[0],
                      f.point[1], f.point[2], f.point[0] + 64 * t2[0], f.point[1] + 64 * t2[1],
                      f.point[2] + 64 * t2[2], f.fields);
        map += buf;
    }
    map += "}\n}\n";
    MapFaces faces;
    std::string error;
    ASSERT_EQ(readMapFaces(map, faces, error), 0) << error;
    ASSERT_EQ(faces.faces.size(), brush.size()) << map;

    TempFolder dir;
    std::ofstream(dir / "axes.map") << map;
    const ProgramRun run = runProgram(qbsp, {"axes.map"}, dir.path, "", true, 120);
    ASSERT_EQ(run.status, 0) << run.output;
    std::ifstream in(dir / "axes.bsp", std::ios::binary);
    const std::vector<uint8_t> bsp((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<BspFace> compiled = bspFaces(bsp);
    ASSERT_FALSE(compiled.empty());
    for (const MapFace& f : faces.faces) {
        SCOPED_TRACE(f.texture);
        const BspFace* match = nullptr;
        for (const BspFace& b : compiled)
            if (std::fabs(b.normal[0] - f.normal[0]) + std::fabs(b.normal[1] - f.normal[1]) +
                    std::fabs(b.normal[2] - f.normal[2]) <
                1e-4)
                match = &b;
        ASSERT_NE(match, nullptr);
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(match->vecs[0][a], f.sAxis[a], 1e-5) << "s axis " << a;
            EXPECT_NEAR(match->vecs[1][a], f.tAxis[a], 1e-5) << "t axis " << a;
        }
        EXPECT_NEAR(match->vecs[0][3], f.sShift, 1e-4);
        EXPECT_NEAR(match->vecs[1][3], f.tShift, 1e-4);
    }
}
