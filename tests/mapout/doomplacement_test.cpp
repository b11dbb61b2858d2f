// Doom's texture placement on generated levels, checked from outside: each case computes, from
// Doom's own drawing rules and the level's data alone, which texture a wall part, flat or sky
// shows and the texel at two points of it, then finds the face in the written map that holds
// those points and evaluates the compiler's projection of its face line there.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "convert/brushes.h"
#include "fixtures/doomwriter.h"
#include "fixtures/faceproject.h"
#include "fixtures/logcapture.h"
#include "fixtures/mapcheck.h"
#include "fixtures/mapfaces.h"
#include "mapout/quakemap.h"
#include "sectors/clean.h"
#include "sectors/doombridge.h"
#include "sectors/sectormap.h"
#include "sectors/transform.h"
#include "support/settings.h"
#include "support/texsizes.h"

namespace {

using P3 = std::array<double, 3>;

struct Size {
    const char* name;
    int width, height;
};

// Texture sizes of the generated levels: heights that are no power of two, so that pegging to
// the wrong end shows.
const Size kSizes[] = {{"w30", 64, 100}, {"wn", 128, 72}, {"ws", 32, 56}, {"we", 64, 64},
                       {"up", 64, 40},  {"lo", 64, 24},  {"upb", 16, 20}, {"lob", 64, 36},
                       {"grate", 64, 48}, {"sky1", 256, 128}, {"skywall", 64, 72}};

TextureSizes sizeTable() {
    TextureSizes t;
    for (const Size& s : kSizes) textureSizeSet(t, s.name, uint32_t(s.width), uint32_t(s.height));
    return t;
}

Size sizeOf(const std::string& name) {
    for (const Size& s : kSizes)
        if (name == s.name) return s;
    return {"", 0, 0};
}

// The written map of a level, as the program writes it (default scale: output units are Doom
// units, x east, y north, z up).
MapCheckResult convertLevel(const DoomLevel& level, bool quake1, std::string* text = nullptr) {
    settingsReset();
    if (quake1) gSettings.flags |= FlagQuake1;  // as the option sets it
    TextureSizes sizes = sizeTable();
    SectorMap map;
    bridgeStuff(level, map, &sizes, "sky1");
    scaleMap(map, MapScale{});
    bridgeClean(map);
    std::vector<int16_t> skip;
    convertMap(map, skip, 0, 0, 0, 0);
    flipAxes(map);
    prepareQuakeMap(map);
    const std::string out = quakeMapText(quake1 ? "doom" : "base", map, quake1 ? 1 : 0);
    if (text) *text = out;
    return checkMapText(out, !quake1);
}

// Heights of the two rooms and the flags of every line.
struct Rooms {
    int westFloor = 0, westCeiling = 160, eastFloor = 24, eastCeiling = 120;
    int flags = 1;             // every line's flags (1: impassable)
    std::string sharedMiddle = "-";
    std::string westFlat = "floor4_8", westCeilingFlat = "ceil3_5", eastCeilingFlat = "ceil1";
    std::string eastFloorFlat = "flat2";
    std::string westUpper = "up", westLower = "lo", eastUpper = "upb", eastLower = "lob";
    // Where the shared line is broken into collinear lines (y, from north to south), each with
    // sides of its own: textures alternating from line to line, offsets of their own.
    std::vector<int> sharedBreaks;
};

// West room A: a pentagon with a wall at 30 degrees, (0,0) -> (-222,128) -> (0,256) ->
// (256,256) -> (256,0); east room B: (256,0)..(512,256). The shared line 4 runs (256,256) ->
// (256,0), right side A, left side B. Every side has its own offsets (line k: x 3 + 7k, y 5 + 3k).
DoomLevel twoRooms(const Rooms& r) {
    DoomLevel level;
    const int a = addDoomSector(level, r.westFloor, r.westCeiling, r.westFlat, r.westCeilingFlat);
    const int b = addDoomSector(level, r.eastFloor, r.eastCeiling, r.eastFloorFlat, r.eastCeilingFlat);
    const int v[7] = {addDoomVertex(level, 0, 0),     addDoomVertex(level, -222, 128),
                      addDoomVertex(level, 0, 256),   addDoomVertex(level, 256, 256),
                      addDoomVertex(level, 256, 0),   addDoomVertex(level, 512, 256),
                      addDoomVertex(level, 512, 0)};
    auto side = [&](int sector, const std::string& mid, const std::string& up = "-",
                    const std::string& low = "-") {
        const int s = addDoomSide(level, sector, mid, up, low);
        level.sideDefs[size_t(s)].xOffset = int16_t(3 + 7 * s);
        level.sideDefs[size_t(s)].yOffset = int16_t(5 + 3 * s);
        return s;
    };
    addDoomLine(level, v[0], v[1], side(a, "w30"), -1, r.flags);
    addDoomLine(level, v[1], v[2], side(a, "w30"), -1, r.flags);
    addDoomLine(level, v[2], v[3], side(a, "wn"), -1, r.flags);
    addDoomLine(level, v[4], v[0], side(a, "ws"), -1, r.flags);
    const int right = side(a, r.sharedMiddle, r.westUpper, r.westLower);
    const int left = side(b, "-", r.eastUpper, r.eastLower);
    if (!r.sharedBreaks.empty()) {
        int from = v[3];
        for (size_t k = 0; k <= r.sharedBreaks.size(); ++k) {
            const int to = k < r.sharedBreaks.size() ? addDoomVertex(level, 256, r.sharedBreaks[k]) : v[4];
            const bool odd = k % 2 == 1;
            const int rightSide = k == 0 ? right : side(a, r.sharedMiddle, odd ? "wn" : r.westUpper, odd ? "ws" : "lo");
            const int leftSide = k == 0 ? left : side(b, "-", odd ? "we" : "upb", odd ? "w30" : "lob");
            addDoomLine(level, from, to, rightSide, leftSide, r.flags | 4);
            from = to;
        }
    } else {
        addDoomLine(level, v[3], v[4], right, left, r.flags | 4);
    }
    addDoomLine(level, v[3], v[5], side(b, "we"), -1, r.flags);
    addDoomLine(level, v[5], v[6], side(b, "we"), -1, r.flags);
    addDoomLine(level, v[6], v[4], side(b, "we"), -1, r.flags);
    return level;
}

enum class Part { Upper, Middle, Lower };

// Doom's texture top (the height of texel row 0) of a part, from the pegging rules: one-sided
// middle from the ceiling (from the floor up by the texture's height when lower-unpegged);
// upper from the lower ceiling up by the height (from the own ceiling when upper-unpegged);
// lower from the higher floor (from the own ceiling when lower-unpegged, the other ceiling when
// both are sky); masked middle from the
// lower ceiling (from the higher floor up by the height when lower-unpegged).
double doomTextureTop(Part part, bool twoSided, int flags, const DoomSector& front,
                      const DoomSector* back, int height) {
    const bool upperUnpegged = flags & 8, lowerUnpegged = flags & 16;
    if (!twoSided) return lowerUnpegged ? front.floorHeight + height : front.ceilingHeight;
    switch (part) {
        case Part::Upper: return upperUnpegged ? front.ceilingHeight : back->ceilingHeight + height;
        case Part::Lower:
            // Between two sky ceilings Doom takes the other ceiling for the side's own.
            if (!lowerUnpegged) return back->floorHeight;
            return front.ceilingFlat == "f_sky1" && back->ceilingFlat == "f_sky1" ? back->ceilingHeight
                                                                                  : front.ceilingHeight;
        case Part::Middle:
            return lowerUnpegged ? std::max(front.floorHeight, back->floorHeight) + height
                                 : std::min(front.ceilingHeight, back->ceilingHeight);
    }
    return 0;
}

// One wall part as Doom draws it: its texture, the two points (bottom of its start, top of its
// end, seen from its side) and their texels.
struct ExpectedPart {
    std::string texture;
    P3 points[2];
    double s[2], t[2];
    P3 facing;  // the direction from the wall towards its viewer
};

ExpectedPart expectPart(const DoomLevel& level, int line, bool leftSide, Part part) {
    const DoomLineDef& l = level.lineDefs[size_t(line)];
    const DoomSideDef& side = level.sideDefs[size_t(leftSide ? l.leftSide : l.rightSide)];
    const DoomVertex& a = level.vertexes[size_t(leftSide ? l.endVertex : l.startVertex)];
    const DoomVertex& b = level.vertexes[size_t(leftSide ? l.startVertex : l.endVertex)];
    const DoomSector& front = level.sectors[size_t(side.sector)];
    const DoomSector* back = nullptr;
    if (l.leftSide != -1)
        back = &level.sectors[size_t(level.sideDefs[size_t(leftSide ? l.rightSide : l.leftSide)].sector)];
    ExpectedPart e;
    e.texture = part == Part::Upper ? side.upperTexture
              : part == Part::Lower ? side.lowerTexture : side.middleTexture;
    const int height = sizeOf(e.texture).height;
    double bottom = front.floorHeight, top = front.ceilingHeight;
    if (back && part == Part::Upper) bottom = back->ceilingHeight;
    if (back && part == Part::Lower) top = back->floorHeight;
    if (back && part == Part::Middle) {
        bottom = std::max(front.floorHeight, back->floorHeight);
        top = std::min(front.ceilingHeight, back->ceilingHeight);
    }
    const double texTop = doomTextureTop(part, back != nullptr, l.lineFlags, front, back, height);
    const double length = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
    // The side runs from its start vertex a; Doom's column is the distance from a plus the x
    // offset, its row the height below the texture top plus the y offset.
    e.points[0] = {double(a.x), double(a.y), bottom};
    e.points[1] = {double(b.x), double(b.y), top};
    e.s[0] = side.xOffset;
    e.s[1] = side.xOffset + length;
    e.t[0] = texTop - bottom + side.yOffset;
    e.t[1] = texTop - top + side.yOffset;
    // The viewer stands on the side's right: (dy, -dx) of the side's own direction.
    e.facing = {(double(b.y) - a.y) / length, -(double(b.x) - a.x) / length, 0};
    return e;
}

// The faces of the map on the plane through both points, facing `facing` (any way when its
// length is 0), whose texture is `name` (after the Quake II folder).
std::vector<const MapCheckPlane*> facesAt(const MapCheckResult& r, const P3 (&points)[2],
                                          const P3& facing, const std::string& name) {
    std::vector<const MapCheckPlane*> found;
    for (const MapCheckBrush& brush : r.brushList)
        for (const MapCheckPlane& plane : brush.planes) {
            const size_t slash = plane.texture.find('/');
            const std::string tex = slash == std::string::npos ? plane.texture : plane.texture.substr(slash + 1);
            if (tex != name) continue;
            if (faceDistance(plane, points[0]) > 0.01 || faceDistance(plane, points[1]) > 0.01) continue;
            const P3 n = faceNormal(plane);
            const double along = n[0] * facing[0] + n[1] * facing[1] + n[2] * facing[2];
            const bool anyWay = facing[0] == 0 && facing[1] == 0 && facing[2] == 0;
            if (!anyWay && along < 0.99) continue;
            found.push_back(&plane);
        }
    return found;
}

// Checks that some face with the part's texture holds its two points with Doom's texels there
// (within a hundredth of a texel, modulo the texture's size).
void expectPlaced(const MapCheckResult& r, const ExpectedPart& e, const std::string& writtenName,
                  const std::string& what) {
    SCOPED_TRACE(what + " (" + e.texture + ")");
    const std::vector<const MapCheckPlane*> faces = facesAt(r, e.points, e.facing, writtenName);
    ASSERT_FALSE(faces.empty()) << "no face named " << writtenName << " holds the part";
    const Size size = sizeOf(e.texture);
    bool placed = false;
    std::string seen;
    for (const MapCheckPlane* face : faces) {
        bool all = true;
        for (int k = 0; k < 2; ++k) {
            double s = 0, t = 0;
            EXPECT_TRUE(faceTexel(*face, e.points[k], s, t));
            all = all && texelDistance(s, e.s[k], size.width) < 0.01 &&
                  texelDistance(t, e.t[k], size.height) < 0.01;
            seen += " (" + std::to_string(s) + ", " + std::to_string(t) + ") want (" +
                    std::to_string(e.s[k]) + ", " + std::to_string(e.t[k]) + ")";
        }
        placed = placed || all;
    }
    EXPECT_TRUE(placed) << seen;
}

// A line from (x1, y1) to (x2, y2) of a level built from edges (vertices shared by position):
// its front in sector `right` with offsets 5 and 3, the middle "we" when one-sided (left -1),
// else the given upper and lower over a bare back in sector `left`.
int edgeLine(DoomLevel& level, std::map<std::pair<int, int>, int>& at, std::array<int, 4> ends, int right,
             int left, const std::string& upper, const std::string& lower) {
    const int front = addDoomSide(level, right, left < 0 ? "we" : "-", upper, lower);
    level.sideDefs[size_t(front)].xOffset = 5, level.sideDefs[size_t(front)].yOffset = 3;
    const int back = left < 0 ? -1 : addDoomSide(level, left, "-");
    return addDoomLine(level, sharedDoomVertex(level, at, ends[0], ends[1]), sharedDoomVertex(level, at, ends[2], ends[3]),
                       front, back, left < 0 ? 1 : 4);
}

}  // namespace

// Every wall part of the two rooms under each pegging flag, in both flavours: one-sided middles
// (among them a wall at 30 degrees and walls running west and south, which the compiler's
// projection would mirror), the upper and lower of the shared line seen from the west and, with
// the east room's heights swapped round, from the east with that side's own textures.
TEST(DoomPlacement, WallPartsLandWhereDoomDrawsThem) {
    LogCapture cap;
    struct Case {
        const char* name;
        int flags;
        bool eastHigher;  // the east room's ceiling above and floor below the west's
        bool skies = false;  // both ceilings sky: no upper, and lower-unpegged takes the east ceiling
    };
    const Case cases[] = {{"pegged", 1, false},          {"upper unpegged", 1 | 8, false},
                          {"lower unpegged", 1 | 16, false}, {"both unpegged", 1 | 24, false},
                          {"pegged, seen from the east", 1, true},
                          {"unpegged, seen from the east", 1 | 24, true},
                          {"lower unpegged under two skies", 1 | 16, false, true}};
    for (const Case& c : cases) {
        for (const bool quake1 : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (quake1 ? " (Quake I)" : " (Quake II)"));
            Rooms rooms;
            rooms.flags = c.flags;
            if (c.eastHigher) rooms.eastFloor = -16, rooms.eastCeiling = 200;
            if (c.skies) rooms.westCeilingFlat = rooms.eastCeilingFlat = "f_sky1";
            const DoomLevel level = twoRooms(rooms);
            const MapCheckResult r = convertLevel(level, quake1);
            ASSERT_TRUE(r.ok()) << r.report();
            for (int line : {0, 1, 2, 3, 5, 6, 7}) {
                const ExpectedPart e = expectPart(level, line, false, Part::Middle);
                expectPlaced(r, e, e.texture, "middle of line " + std::to_string(line));
            }
            const bool fromEast = c.eastHigher;
            for (Part part : {Part::Upper, Part::Lower}) {
                if (c.skies && part == Part::Upper) continue;  // the sky, checked with the skies
                const ExpectedPart e = expectPart(level, 4, fromEast, part);
                expectPlaced(r, e, e.texture, std::string(part == Part::Upper ? "upper" : "lower") +
                                                  " of the shared line");
                // The other side sees neither part: its names are on no face of that plane.
                const ExpectedPart hidden = expectPart(level, 4, !fromEast, part);
                EXPECT_TRUE(facesAt(r, e.points, hidden.facing, hidden.texture).empty())
                    << hidden.texture << " is written on a face Doom does not draw";
            }
        }
    }
    EXPECT_EQ(cap.errors(), 0) << cap.text;
}

// Flats lie on Doom's 64 grid from the origin: texel (x, -y) on floors and ceilings alike.
TEST(DoomPlacement, FlatsOnTheGrid) {
    LogCapture cap;
    const DoomLevel level = twoRooms(Rooms{});
    for (const bool quake1 : {false, true}) {
        const MapCheckResult r = convertLevel(level, quake1);
        ASSERT_TRUE(r.ok()) << r.report();
        struct Flat {
            std::string name;
            double z;
            P3 facing;
            P3 points[2];
        };
        const Flat flats[] = {{"f_floor4_8", 0, {0, 0, 1}, {{10, 20, 0}, {-150, 130, 0}}},
                              {"f_ceil3_5", 160, {0, 0, -1}, {{200, 7, 160}, {33, 250, 160}}},
                              {"f_flat2", 24, {0, 0, 1}, {{300, 10, 24}, {500, 250, 24}}}};
        for (const Flat& f : flats) {
            SCOPED_TRACE(f.name);
            const std::vector<const MapCheckPlane*> faces = facesAt(r, f.points, f.facing, f.name);
            ASSERT_FALSE(faces.empty());
            for (const MapCheckPlane* face : faces)
                for (const P3& p : f.points) {
                    double s = 0, t = 0;
                    ASSERT_TRUE(faceTexel(*face, p, s, t));
                    EXPECT_LT(texelDistance(s, p[0], 64), 0.01);
                    EXPECT_LT(texelDistance(t, -p[1], 64), 0.01);
                }
        }
    }
}

// A sky ceiling is sky for the target: Quake II flags the face SURF_SKY with the level's sky
// texture; Quake I gives every face of the brushes above it a name starting with "sky". The
// upper between two sky ceilings is sky as well (Doom draws the sky there), and so is a sky
// floor.
TEST(DoomPlacement, SkyCeilingsAndFloorsAreSky) {
    LogCapture cap;
    Rooms rooms;
    rooms.westCeilingFlat = "f_sky1";
    rooms.eastCeilingFlat = "f_sky1";
    rooms.eastFloorFlat = "f_sky1";
    const DoomLevel level = twoRooms(rooms);

    std::string text;
    const MapCheckResult q2 = convertLevel(level, false, &text);
    ASSERT_TRUE(q2.ok()) << q2.report();
    EXPECT_EQ(text.find("f_sky1"), std::string::npos) << "the sky flat is written as a flat";
    const P3 ceilingPoints[2] = {{10, 20, 160}, {-100, 120, 160}};
    const P3 eastCeiling[2] = {{300, 10, 120}, {500, 250, 120}};
    const P3 eastFloor[2] = {{300, 10, 24}, {500, 250, 24}};
    const P3 upper[2] = {{256, 256, 120}, {256, 0, 160}};  // the shared line's upper part
    struct Sky {
        const char* what;
        const P3 (*points)[2];
        P3 facing;
    };
    const Sky skies[] = {{"west ceiling", &ceilingPoints, {0, 0, -1}},
                         {"east ceiling", &eastCeiling, {0, 0, -1}},
                         {"east floor", &eastFloor, {0, 0, 1}},
                         {"upper between the skies", &upper, {-1, 0, 0}}};
    for (const Sky& sky : skies) {
        SCOPED_TRACE(sky.what);
        const std::vector<const MapCheckPlane*> faces = facesAt(q2, *sky.points, sky.facing, "sky1");
        ASSERT_FALSE(faces.empty());
        for (const MapCheckPlane* face : faces) EXPECT_EQ(face->flags & 4, 4) << face->line;
    }

    const MapCheckResult q1 = convertLevel(level, true);
    ASSERT_TRUE(q1.ok()) << q1.report();
    int skyBrushes = 0;
    for (const MapCheckBrush& brush : q1.brushList) {
        bool any = false, all = true;
        for (const MapCheckPlane& plane : brush.planes) {
            const bool isSky = plane.texture.compare(0, 3, "sky") == 0;
            any = any || isSky;
            all = all && isSky;
        }
        EXPECT_EQ(any, all) << "brush at line " << brush.line << " mixes sky and other faces";
        // Every brush above a ceiling of the rooms is sky, but the cap over the ceiling brushes
        // (16 units deep over the highest ceiling, 160), which no room meets.
        if (brush.mins[2] >= 120 - 0.01 && brush.mins[2] < 176 - 0.01) {
            EXPECT_TRUE(all) << "brush at line " << brush.line;
        }
        skyBrushes += all ? 1 : 0;
    }
    EXPECT_GT(skyBrushes, 0);
}

// Quake I: an upper on the brush above a sky ceiling whose texture is named like a sky (a wall
// showing the sky's picture) keeps its own name and placement; the brush is sky all the same.
TEST(DoomPlacement, SkyNamedUpperAboveASkyCeilingKeepsItsTexture) {
    LogCapture cap;
    Rooms rooms;
    rooms.eastCeilingFlat = "f_sky1";
    rooms.westUpper = "skywall";
    const DoomLevel level = twoRooms(rooms);
    const MapCheckResult r = convertLevel(level, true);
    ASSERT_TRUE(r.ok()) << r.report();
    const ExpectedPart e = expectPart(level, 4, false, Part::Upper);
    expectPlaced(r, e, "skywall", "upper of the shared line");
    for (const MapCheckBrush& brush : r.brushList) {
        // Above the east ceiling, but the cap over every ceiling brush (from 176 up), which no
        // room meets.
        if (brush.mins[2] < 120 - 0.01 || brush.mins[2] >= 176 - 0.01 || brush.maxs[0] < 256 + 0.01) continue;
        for (const MapCheckPlane& plane : brush.planes)
            EXPECT_EQ(plane.texture.compare(0, 3, "sky"), 0) << "brush at line " << brush.line;
    }
}

// Quake I: a named upper on the brush above a sky ceiling, seen from a room whose floor lies
// above that ceiling (so Doom shows it only from that floor up), keeps its texture: the brush is
// cut at that floor, the part below all sky, the part above solid with the upper.
TEST(DoomPlacement, UpperAboveASkyCeilingSeenOverAHigherFloorKeepsItsTexture) {
    LogCapture cap;
    Rooms rooms;
    rooms.eastCeilingFlat = "f_sky1";
    rooms.westFloor = 130;
    const DoomLevel level = twoRooms(rooms);
    std::string text;
    const MapCheckResult r = convertLevel(level, true, &text);
    ASSERT_TRUE(r.ok()) << r.report();
    EXPECT_EQ(mapMixedContents(r), "") << text;
    const ExpectedPart e = expectPart(level, 4, false, Part::Upper);
    expectPlaced(r, e, e.texture, "upper of the shared line");
    const P3 sky[2] = {{300, 10, 120}, {500, 250, 120}};
    EXPECT_FALSE(facesAt(r, sky, {0, 0, -1}, "sky1").empty()) << text;
}

// Quake I: a named upper on the brush above a sky ceiling, seen right down to the sky from a
// lower room (freedoom2 MAP10 lines 2964/2974/2990, seen from a lift that went down): the brush
// is cut one unit above the sky, that unit all sky, the rest solid with the upper, so that all
// of the upper but its lowest unit keeps its texture and placement (it was all sky).
TEST(DoomPlacement, UpperSeenDownToASkyCeilingKeepsItsTextureAboveItsLowestUnit) {
    LogCapture cap;
    Rooms rooms;
    rooms.eastCeilingFlat = "f_sky1";  // the upper, from the east ceiling (120) to the west one (160)
    const DoomLevel level = twoRooms(rooms);
    std::string text;
    const MapCheckResult r = convertLevel(level, true, &text);
    ASSERT_TRUE(r.ok()) << r.report();
    EXPECT_EQ(mapMixedContents(r), "") << text;
    ExpectedPart e = expectPart(level, 4, false, Part::Upper);
    ASSERT_EQ(e.points[0][2], 120.0);
    e.points[0][2] = 122.0;  // two units up: rows run down, so two rows less
    e.t[0] -= 2.0;
    expectPlaced(r, e, e.texture, "upper of the shared line");
    const P3 sky[2] = {{300, 10, 120}, {500, 250, 120}};
    EXPECT_FALSE(facesAt(r, sky, {0, 0, -1}, "sky1").empty()) << text;
    EXPECT_EQ(cap.errors(), 0) << cap.text;
}

// A lower named like a sky (freedoom2 MAP01 line 1029) on the floor brush of a room B, seen from a
// room A whose ceiling lies below B's floor, so that Doom draws it only up to A's ceiling, beside
// a named lower seen from a room D south of B. Quake I gives a brush one contents from all its
// faces: no brush may mix the sky-named face with a named one or with B's floor, and every part
// keeps its texture and placement in both targets.
TEST(DoomPlacement, SkyNamedLowerBelowALowCeilingMixesWithNothing) {
    LogCapture cap;
    DoomLevel level;
    const int b = addDoomSector(level, 64, 200, "floor4_8", "ceil3_5");
    const int a = addDoomSector(level, 0, 8, "flat2", "ceil1");
    const int d = addDoomSector(level, -16, 200, "flat2", "ceil3_5");
    auto vertex = [&](int x, int y) { return addDoomVertex(level, x, y); };
    const int b0 = vertex(0, 0), b1 = vertex(0, 256), b2 = vertex(256, 256), b3 = vertex(256, 0);
    const int a0 = vertex(-64, 0), a1 = vertex(-64, 256), d0 = vertex(0, -64), d1 = vertex(256, -64);
    auto side = [&](int sector, const std::string& mid, const std::string& low = "-") {
        const int s = addDoomSide(level, sector, mid, "-", low);
        level.sideDefs[size_t(s)].xOffset = int16_t(3 + 7 * s);
        level.sideDefs[size_t(s)].yOffset = int16_t(5 + 3 * s);
        return s;
    };
    const int west = addDoomLine(level, b0, b1, side(b, "-"), side(a, "-", "skywall"), 4);
    addDoomLine(level, b1, b2, side(b, "we"), -1, 1);
    addDoomLine(level, b2, b3, side(b, "we"), -1, 1);
    const int south = addDoomLine(level, b3, b0, side(b, "-"), side(d, "-", "lob"), 4);
    addDoomLine(level, a0, a1, side(a, "ws"), -1, 1);
    addDoomLine(level, a1, b1, side(a, "ws"), -1, 1);
    addDoomLine(level, b0, a0, side(a, "ws"), -1, 1);
    addDoomLine(level, d0, b0, side(d, "ws"), -1, 1);
    addDoomLine(level, b3, d1, side(d, "ws"), -1, 1);
    addDoomLine(level, d1, d0, side(d, "ws"), -1, 1);
    for (const bool quake1 : {false, true}) {
        SCOPED_TRACE(quake1 ? "Quake I" : "Quake II");
        std::string text;
        const MapCheckResult r = convertLevel(level, quake1, &text);
        ASSERT_TRUE(r.ok()) << r.report();
        EXPECT_EQ(mapMixedContents(r), "") << text;
        for (const int line : {west, south}) {
            const ExpectedPart e = expectPart(level, line, true, Part::Lower);
            expectPlaced(r, e, e.texture, "lower of line " + std::to_string(line));
        }
        const P3 floor[2] = {{10, 20, 64}, {200, 240, 64}};
        EXPECT_FALSE(facesAt(r, floor, {0, 0, 1}, "f_floor4_8").empty()) << text;
    }
}

// A two-sided line with a middle texture is a brush entity of its own with a cut-out texture:
// func_wall when the line blocks the player, func_illusionary when it lets him through; the
// texture is placed as Doom places masked middles and spans the opening only as far as the
// texture reaches (Doom draws it once, not repeated downwards).
TEST(DoomPlacement, MasksAreCutOutBrushEntities) {
    LogCapture cap;
    for (const int flags : {1, 0, 16}) {
        for (const bool quake1 : {false, true}) {
            SCOPED_TRACE("flags " + std::to_string(flags) + (quake1 ? " (Quake I)" : " (Quake II)"));
            Rooms rooms;
            rooms.flags = flags;
            rooms.sharedMiddle = "grate";
            const DoomLevel level = twoRooms(rooms);
            std::string text;
            const MapCheckResult r = convertLevel(level, quake1, &text);
            ASSERT_TRUE(r.ok()) << r.report();
            const std::string wanted = (flags & 1) ? "func_wall" : "func_illusionary";
            int maskEntities = 0;
            for (const MapCheckEntity& e : r.entityList) {
                const std::string* cls = mapEntityValue(e, "classname");
                if (!cls || *cls != wanted) continue;
                ++maskEntities;
                EXPECT_EQ(e.brushes, 1);
            }
            EXPECT_EQ(maskEntities, 1) << text;
            // The face of the mask: the cut-out name, the alpha test flag in Quake II.
            ExpectedPart e = expectPart(level, 4, false, Part::Middle);
            // Drawn once: the mask spans the opening where the texture reaches.
            const int height = sizeOf("grate").height;
            const double top = doomTextureTop(Part::Middle, true, flags, level.sectors[0],
                                              &level.sectors[1], height) + level.sideDefs[4].yOffset;
            const double maskTop = std::min(top, 120.0), maskBottom = std::max(top - height, 24.0);
            e.points[0][2] = maskBottom;
            e.points[1][2] = maskTop;
            e.t[0] = top - maskBottom;
            e.t[1] = top - maskTop;
            e.facing = {0, 0, 0};
            expectPlaced(r, e, "{grate", "mask");
            bool spans = false;
            for (const MapCheckBrush& brush : r.brushList) {
                const std::string* cls = mapEntityValue(r.entityList[size_t(brush.entity)], "classname");
                if (!cls || *cls != wanted) continue;
                spans = std::fabs(brush.mins[2] - maskBottom) < 0.5 && std::fabs(brush.maxs[2] - maskTop) < 0.5;
                for (const MapCheckPlane& plane : brush.planes) {
                    if (plane.texture.find("{grate") != std::string::npos && !quake1) {
                        EXPECT_EQ(plane.flags, 0x02000000);
                    }
                }
            }
            EXPECT_TRUE(spans) << "the mask's heights are not the texture's reach";
        }
    }
}

// Collinear lines whose sides show different textures (and offsets) keep a face each, seen
// from either room: the brushes along them are split where the source walls change, also where
// the lines are short beside a long room (a fan of cuts to one corner would give thin wedges).
TEST(DoomPlacement, CollinearLinesKeepTheirOwnFaces) {
    LogCapture cap;
    struct Case {
        const char* name;
        std::vector<int> breaks;
        bool eastHigher;  // the parts then face the east room, on the west room's brushes
    };
    const Case cases[] = {{"halves", {128}, false},
                          {"halves, seen from the east", {128}, true},
                          {"short lines", {240, 224, 208, 40, 24}, false},
                          {"short lines, seen from the east", {240, 224, 208, 40, 24}, true}};
    for (const Case& c : cases)
        for (const bool quake1 : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (quake1 ? " (Quake I)" : " (Quake II)"));
            Rooms rooms;
            rooms.sharedBreaks = c.breaks;
            if (c.eastHigher) rooms.eastFloor = -16, rooms.eastCeiling = 200;
            const DoomLevel level = twoRooms(rooms);
            const MapCheckResult r = convertLevel(level, quake1);
            ASSERT_TRUE(r.ok()) << r.report();
            for (size_t line = 4; line < level.lineDefs.size(); ++line) {
                const DoomLineDef& l = level.lineDefs[line];
                if (l.leftSide == -1) continue;
                for (Part part : {Part::Upper, Part::Lower}) {
                    const ExpectedPart e = expectPart(level, int(line), c.eastHigher, part);
                    expectPlaced(r, e, e.texture, "line " + std::to_string(line));
                }
            }
        }
}

// A raised room whose floor the converter cuts into a thin wedge along a long wall (a corner of
// about 3.4 degrees at its east end, as on freedoom2 MAP19), the wall broken into collinear lines
// whose lowers, seen from the lower room south of it, each have their own texture and offsets:
// every lower keeps a face of its own, placed as Doom draws it, also near the wedge's thin end.
TEST(DoomPlacement, CollinearLinesOnAThinWedgeKeepTheirOwnFaces) {
    LogCapture cap;
    DoomLevel level;
    const int high = addDoomSector(level, 64, 256, "floor4_8", "ceil3_5");
    const int low = addDoomSector(level, 0, 256, "flat2", "ceil3_5");
    // The raised room north of y = 0, its outline turning back at (248, 104); the low room south.
    const int v[7] = {addDoomVertex(level, 0, 0),      addDoomVertex(level, 1776, 0),
                      addDoomVertex(level, 1776, 400), addDoomVertex(level, 600, 400),
                      addDoomVertex(level, 248, 104),  addDoomVertex(level, 0, -128),
                      addDoomVertex(level, 1776, -128)};
    auto side = [&](int sector, const std::string& mid, const std::string& low = "-") {
        const int s = addDoomSide(level, sector, mid, "-", low);
        level.sideDefs[size_t(s)].xOffset = int16_t(3 + 7 * s);
        level.sideDefs[size_t(s)].yOffset = int16_t(5 + 3 * s);
        return s;
    };
    addDoomLine(level, v[0], v[4], side(high, "we"), -1, 1);
    addDoomLine(level, v[4], v[3], side(high, "we"), -1, 1);
    addDoomLine(level, v[3], v[2], side(high, "we"), -1, 1);
    addDoomLine(level, v[2], v[1], side(high, "we"), -1, 1);
    addDoomLine(level, v[1], v[6], side(low, "ws"), -1, 1);
    addDoomLine(level, v[6], v[5], side(low, "ws"), -1, 1);
    addDoomLine(level, v[5], v[0], side(low, "ws"), -1, 1);
    // The shared wall, west to east: its right side faces the low room.
    std::vector<int> shared;
    const int breaks[] = {0, 500, 1000, 1600, 1680, 1744, 1776};
    for (size_t k = 0; k + 1 < std::size(breaks); ++k) {
        const int from = k == 0 ? v[0] : int(level.vertexes.size()) - 1;
        const int to = k + 2 == std::size(breaks) ? v[1] : addDoomVertex(level, breaks[k + 1], 0);
        shared.push_back(addDoomLine(level, from, to, side(low, "-", k % 2 ? "lo" : "lob"), side(high, "-"), 5));
    }
    for (const bool quake1 : {false, true}) {
        SCOPED_TRACE(quake1 ? "Quake I" : "Quake II");
        std::string text;
        const MapCheckResult r = convertLevel(level, quake1, &text);
        ASSERT_TRUE(r.ok()) << r.report();
        for (const int line : shared) {
            const ExpectedPart e = expectPart(level, line, false, Part::Lower);
            expectPlaced(r, e, e.texture, "line " + std::to_string(line));
        }
    }
    EXPECT_EQ(cap.errors(), 0) << cap.text;
}

// A raised room shaped like a long sliver (512 units long, 32 across at its east end, as on
// freedoom2 MAP16), whose short east end is two lines with lowers of their own seen from a lower
// room east of it: no chord from the change of texture leaves pieces without thin corners, so
// the sliver is first cut across near that end; each lower keeps a face of its own, placed as
// Doom draws it.
TEST(DoomPlacement, CollinearLinesAtTheShortEndOfASliverKeepTheirOwnFaces) {
    LogCapture cap;
    DoomLevel level;
    const int high = addDoomSector(level, 64, 200, "floor4_8", "ceil3_5");
    const int low = addDoomSector(level, 0, 200, "flat2", "ceil3_5");
    auto vertex = [&](int x, int y) { return addDoomVertex(level, x, y); };
    const int b0 = vertex(480, 752), b1 = vertex(992, 752), bm = vertex(992, 768), b2 = vertex(992, 784);
    const int b3 = vertex(864, 784), a1 = vertex(1100, 752), a2 = vertex(1100, 784);
    auto side = [&](int sector, const std::string& mid, const std::string& low = "-") {
        const int s = addDoomSide(level, sector, mid, "-", low);
        level.sideDefs[size_t(s)].xOffset = int16_t(3 + 7 * s);
        level.sideDefs[size_t(s)].yOffset = int16_t(5 + 3 * s);
        return s;
    };
    addDoomLine(level, b0, b3, side(high, "we"), -1, 1);
    addDoomLine(level, b3, b2, side(high, "we"), -1, 1);
    const int north = addDoomLine(level, b2, bm, side(high, "-"), side(low, "-", "lo"), 4);
    const int south = addDoomLine(level, bm, b1, side(high, "-"), side(low, "-", "lob"), 4);
    addDoomLine(level, b1, b0, side(high, "we"), -1, 1);
    addDoomLine(level, b2, a2, side(low, "ws"), -1, 1);
    addDoomLine(level, a2, a1, side(low, "ws"), -1, 1);
    addDoomLine(level, a1, b1, side(low, "ws"), -1, 1);
    for (const bool quake1 : {false, true}) {
        SCOPED_TRACE(quake1 ? "Quake I" : "Quake II");
        const MapCheckResult r = convertLevel(level, quake1);
        ASSERT_TRUE(r.ok()) << r.report();
        for (const int line : {north, south}) {
            const ExpectedPart e = expectPart(level, line, true, Part::Lower);
            expectPlaced(r, e, e.texture, "line " + std::to_string(line));
        }
    }
    EXPECT_EQ(cap.errors(), 0) << cap.text;
}

// A raised box whose sides are each two lines with lowers of their own offsets, and whose inner
// sector (a diamond) touches each side where its two lines meet (freedoom2 MAP11, its lines in
// that level's order): cleaning drops those corners and hands one line's look to its neighbour;
// every lower still shows its own.
TEST(DoomPlacement, CollinearLinesWhereAHoleTouchesTheOutlineKeepTheirOwnLook) {
    LogCapture cap;
    DoomLevel level;
    const int room = addDoomSector(level, 256, 384, "flat2", "ceil3_5");
    const int box = addDoomSector(level, 288, 352, "floor4_8", "ceil3_5");
    const int diamond = addDoomSector(level, 296, 344, "floor4_8", "ceil3_5");
    auto side = [&](int sector, const std::string& mid, const std::string& low = "-") {
        const int s = addDoomSide(level, sector, mid, "-", low);
        level.sideDefs[size_t(s)].xOffset = int16_t(3 + 7 * s);
        level.sideDefs[size_t(s)].yOffset = int16_t(5 + 3 * s);
        return s;
    };
    const int r[4] = {addDoomVertex(level, 1200, 240), addDoomVertex(level, 1200, 460), addDoomVertex(level, 1420, 460),
                      addDoomVertex(level, 1420, 240)};
    for (int k = 0; k < 4; ++k) addDoomLine(level, r[k], r[(k + 1) % 4], side(room, "we"), -1, 1);
    auto vertex = [&](int x, int y) {
        for (size_t k = 0; k < level.vertexes.size(); ++k)
            if (level.vertexes[k].x == x && level.vertexes[k].y == y) return int(k);
        return addDoomVertex(level, x, y);
    };
    // The box's eight lines and the diamond's four, in the order and directions of that level.
    const int boxLines[8][4] = {{1328, 368, 1312, 368}, {1328, 336, 1328, 352}, {1296, 336, 1312, 336},
                                {1296, 368, 1296, 352}, {1312, 336, 1328, 336}, {1312, 368, 1296, 368},
                                {1328, 352, 1328, 368}, {1296, 352, 1296, 336}};
    const int diamondLines[4][4] = {
        {1328, 352, 1312, 368}, {1312, 336, 1328, 352}, {1296, 352, 1312, 336}, {1312, 368, 1296, 352}};
    std::vector<int> sides;
    for (int k = 0; k < 4; ++k) {
        const int* l = boxLines[k];
        sides.push_back(addDoomLine(level, vertex(l[0], l[1]), vertex(l[2], l[3]), side(room, "-", "lo"), side(box, "-"), 4));
    }
    for (const auto& l : diamondLines)
        addDoomLine(level, vertex(l[0], l[1]), vertex(l[2], l[3]), side(box, "-", "up"), side(diamond, "-"), 4);
    for (int k = 4; k < 8; ++k) {
        const int* l = boxLines[k];
        sides.push_back(addDoomLine(level, vertex(l[0], l[1]), vertex(l[2], l[3]), side(room, "-", "lo"), side(box, "-"), 4));
    }
    for (const bool quake1 : {false, true}) {
        SCOPED_TRACE(quake1 ? "Quake I" : "Quake II");
        const MapCheckResult r = convertLevel(level, quake1);
        ASSERT_TRUE(r.ok()) << r.report();
        for (const int line : sides) {
            const ExpectedPart e = expectPart(level, line, false, Part::Lower);
            expectPlaced(r, e, e.texture, "line " + std::to_string(line));
        }
    }
}

// A part Doom draws whose side names no texture for it takes the side's nearest named texture,
// with a warning naming the line and side, never "-"; when neither side of the line names one,
// that of a line meeting it, facing the same room.
TEST(DoomPlacement, DrawnPartsWithoutTextureTakeTheNearestNamedOne) {
    struct Case {
        const char* name;
        bool lineNamesNone;
        std::vector<std::string> allowed;  // textures the upper may take
        std::string westLower = "lo";
    };
    // A sky texture is taken last: the other side's upper before the side's own lower "sky1".
    const Case cases[] = {{"the side's lower", false, {"lo"}},
                          {"a line meeting it", true, {"wn", "ws"}},  // lines 2 and 3 meet line 4
                          {"not the sky's texture", false, {"upb"}, "sky1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture cap;
        Rooms rooms;
        rooms.westUpper = "-";
        rooms.westLower = c.westLower;
        if (c.lineNamesNone) rooms.westLower = rooms.eastUpper = rooms.eastLower = "-";
        const DoomLevel level = twoRooms(rooms);
        std::string text;
        const MapCheckResult r = convertLevel(level, false, &text);
        ASSERT_TRUE(r.ok()) << r.report();
        EXPECT_EQ(text.find("/- "), std::string::npos);
        // The stand-in lies on the face of the brush above the east ceiling.
        const ExpectedPart e = expectPart(level, 4, false, Part::Upper);
        bool found = false;
        for (const MapCheckBrush& brush : r.brushList) {
            if (brush.mins[2] < 120 - 0.01) continue;
            MapCheckResult one;
            one.brushList.push_back(brush);
            for (const std::string& name : c.allowed) found = found || !facesAt(one, e.points, e.facing, name).empty();
        }
        EXPECT_TRUE(found) << text;
        EXPECT_TRUE(cap.has("LineDef[4] right side")) << cap.text;
    }
}

// A pit standing apart whose lines name no texture, nor does any sector round it: each wall takes
// the named texture of the nearest line (the east room's wall at x 512), not caulk.
TEST(DoomPlacement, PitStandingApartTakesTheNearestLinesTexture) {
    LogCapture cap;
    DoomLevel level = twoRooms(Rooms{});
    const int pit = addDoomSector(level, 0, 96, "flat2", "ceil1");
    const int v[3] = {addDoomVertex(level, 600, 0), addDoomVertex(level, 640, 64), addDoomVertex(level, 680, 0)};
    std::vector<int> lines;
    for (int k = 0; k < 3; ++k) lines.push_back(addDoomLine(level, v[k], v[(k + 1) % 3], addDoomSide(level, pit, "-"), -1, 1));
    std::string text;
    const MapCheckResult r = convertLevel(level, false, &text);
    ASSERT_TRUE(r.ok()) << r.report();
    for (const int line : lines) {
        SCOPED_TRACE("line " + std::to_string(line));
        const ExpectedPart e = expectPart(level, line, false, Part::Middle);
        EXPECT_FALSE(facesAt(r, e.points, e.facing, "we").empty()) << text;
        EXPECT_TRUE(cap.has("LineDef[" + std::to_string(line) + "] right side: drawn middle part has no texture; we of LineDef["))
            << cap.text;
    }
}

// An east room closed by a ceiling below its floor (80 under 100): from the west, Doom draws the
// upper (from the west ceiling down to the east ceiling) first and the lower only beneath it, so
// the band between the east ceiling and floor shows the upper, placed by the upper's pegging.
TEST(DoomPlacement, ClosedSectorAcrossShowsItsUpperOverItsLower) {
    LogCapture cap;
    for (const bool quake1 : {false, true}) {
        SCOPED_TRACE(quake1 ? "Quake I" : "Quake II");
        Rooms rooms;
        rooms.eastFloor = 100, rooms.eastCeiling = 80;
        const DoomLevel level = twoRooms(rooms);
        std::string text;
        const MapCheckResult r = convertLevel(level, quake1, &text);
        ASSERT_TRUE(r.ok()) << r.report();
        MapFaces faces;
        std::string error;
        ASSERT_EQ(readMapFaces(text, faces, error), 0) << error;
        // z 90: the upper; z 40: the lower (its top at the east floor, unclipped in the rule).
        for (const auto& [part, z] : {std::pair{Part::Upper, 90.0}, std::pair{Part::Lower, 40.0}}) {
            const ExpectedPart e = expectPart(level, 4, false, part);
            SCOPED_TRACE(e.texture);
            MapFaceHit hit;
            ASSERT_TRUE(mapFaceHit(faces, {200, 100, z}, {1, 0, 0}, 0, 100, hit));
            EXPECT_EQ(mapFaceBaseName(*hit.face), e.texture);
            const MapTexel st = mapFaceTexel(*hit.face, hit.point);
            const Size size = sizeOf(e.texture);
            // The side starts at (256, 256); rows run down from the part's texture top.
            EXPECT_LT(texelDistance(st.s, e.s[0] + (256 - 100), size.width), 0.01);
            EXPECT_LT(texelDistance(st.t, e.t[0] - (z - e.points[0][2]), size.height), 0.01);
        }
    }
}

// Two rooms either side of a sector without area: two linedefs back to back on one segment,
// each with that sector in front and one room behind (as freedoom1 E3M6 lines 845 and 863).
// Doom draws, from each room, the line whose front faces it, as if the sector without area
// stood before the other room: from the low west room the step up to the east room shows the
// lower of the line facing west, hung from the east floor. The old bridge took the sides of
// the line behind, which draw nothing there, and wrote the step as caulk.
TEST(DoomPlacement, LinesBackToBackAcrossASectorWithoutAreaDrawTheSideFacingEachRoom) {
    LogCapture cap;
    DoomLevel level;
    const int west = addDoomSector(level, 0, 128, "floor4_8", "ceil3_5");
    const int east = addDoomSector(level, 64, 128, "flat2", "ceil3_5");
    const int none = addDoomSector(level, -8, 256, "flat2", "ceil3_5");
    std::map<std::pair<int, int>, int> at;
    auto line = [&](int x1, int y1, int x2, int y2, int right, const std::string& lower = "-", int left = -1) {
        return edgeLine(level, at, {x1, y1, x2, y2}, right, left, "-", lower);
    };
    line(0, 0, 0, 128, west), line(0, 128, 128, 128, west), line(128, 0, 0, 0, west);
    line(128, 128, 256, 128, east), line(256, 128, 256, 0, east), line(256, 0, 128, 0, east);
    const int facingWest = line(128, 128, 128, 0, none, "lo", east);  // its front, west: in front of the east room
    line(128, 0, 128, 128, none, "lob", west);
    for (const bool quake1 : {false, true}) {
        SCOPED_TRACE(quake1 ? "Quake I" : "Quake II");
        const MapCheckResult r = convertLevel(level, quake1);
        ASSERT_TRUE(r.ok()) << r.report();
        // Doom's lower runs from the sector without area's floor (-8) to the east floor (64);
        // the written step stands from the west floor (0), eight rows further up the texture.
        ExpectedPart e = expectPart(level, facingWest, false, Part::Lower);
        e.points[0][2] = 0.0;
        e.t[0] -= 8.0;
        expectPlaced(r, e, e.texture, "the step seen from the west room");
    }
    EXPECT_EQ(cap.errors(), 0) << cap.text;
}

// Quake I: a door whose underside is the sky (a door sector under F_SKY1, as freedoom1 E3M7
// sector 39) keeps the upper it shows on its side: the door is one unit of sky at its bottom and,
// above it in the same entity, a solid with the upper (it was all sky), and no brush mixes the
// two contents.
TEST(DoomPlacement, DoorUnderASkyShowsItsUpperOnItsSide) {
    LogCapture cap;
    DoomLevel level;
    const int room = addDoomSector(level, 0, 128, "floor4_8", "ceil3_5");
    const int door = addDoomSector(level, 0, 0, "flat2", "f_sky1");
    std::map<std::pair<int, int>, int> at;
    auto line = [&](int x1, int y1, int x2, int y2, int right, int left = -1, const std::string& upper = "-") {
        return edgeLine(level, at, {x1, y1, x2, y2}, right, left, upper, "-");
    };
    line(0, 0, 0, 128, room), line(0, 128, 128, 128, room), line(128, 0, 0, 0, room);
    line(128, 128, 160, 128, door), line(160, 128, 160, 0, door), line(160, 0, 128, 0, door);
    const int shared = line(128, 128, 128, 0, room, door, "up");
    level.lineDefs[size_t(shared)].special = 1;  // DR: a door opened by hand
    const MapCheckResult r = convertLevel(level, true);
    ASSERT_TRUE(r.ok()) << r.report();
    EXPECT_EQ(mapMixedContents(r), "");
    // Doom's upper runs from the door's ceiling (0) to the room's (128); its parts 20% and 80%
    // up, where the face checker looks, show it.
    ExpectedPart e = expectPart(level, shared, false, Part::Upper);
    ASSERT_EQ(e.points[0][2], 0.0);
    ASSERT_EQ(e.points[1][2], 128.0);
    e.points[0][2] = 25.0, e.t[0] -= 25.0;
    e.points[1][2] = 103.0, e.t[1] += 25.0;
    expectPlaced(r, e, e.texture, "the door's side");
    EXPECT_EQ(cap.errors(), 0) << cap.text;
}
