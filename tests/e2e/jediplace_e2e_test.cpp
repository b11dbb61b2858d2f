// Jedi placement, end to end: a generated LEV with its BM pictures inside a GOB goes through the
// real program, and the texel the compiler would give each sample point of a face must be the
// texel the Jedi engine draws there. The engine's rules, from the level format's documentation
// and the engine's published wall and flat drawing, in level units: eight texels per unit on
// walls and flats; wall texels run from the wall's left vertex (from the far edge when the wall
// is flagged to flip, flag 4) plus the x offset, and upwards from the bottom edge of the part
// (the floor for a solid or bottom part, the next sector's ceiling for a top part) plus the y
// offset, pictures being stored from the bottom up; flats take s = 8 (x offset - X) and count
// 8 (Z - z offset) up from the picture's bottom row.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <cmath>
#include <string>
#include <vector>

#include "fixtures/archives.h"
#include "fixtures/faceproject.h"
#include "fixtures/levwriter.h"
#include "fixtures/mapcheck.h"
#include "fixtures/picwriter.h"
#include "fixtures/runprogram.h"
#include "fixtures/tempfolder.h"
#include "fixtures/textfile.h"

namespace {

const std::string kBinary = TESS_BINARY;

// Level units to the written map's (default scale): eight map units per level unit, Z to the
// north, altitudes growing downwards turned into heights.
std::array<double, 3> toMap(double x, double z, double altitude) {
    return {8.0 * x, 8.0 * z, -8.0 * altitude};
}

struct Picture {
    const char* name;
    int width, height;
};
const Picture kPictures[] = {{"wall01", 64, 128}, {"floor02", 64, 64}, {"top03", 32, 64},
                             {"bot04", 128, 32}};


void expectTexel(const MapCheckResult& r, const std::string& what, const std::array<double, 3>& at,
                 const std::array<double, 3>& normal, int picture, double s, double t) {
    SCOPED_TRACE(what);
    const MapCheckPlane* face = faceAtPoint(r, at, normal);
    ASSERT_NE(face, nullptr) << "no face at " << at[0] << " " << at[1] << " " << at[2];
    const Picture& p = kPictures[picture];
    EXPECT_EQ(face->texture, std::string("d/") + p.name);
    double fs = 0, ft = 0;
    ASSERT_TRUE(faceTexel(*face, at, fs, ft));
    EXPECT_LT(texelDistance(fs, s, p.width), 0.05) << fs << " vs " << s;
    EXPECT_LT(texelDistance(ft, t, p.height), 0.05) << ft << " vs " << t;
}

// The texel of a wall part at (along, altitude): `along` the distance from the left vertex.
std::array<double, 2> wallTexel(const JediSurface& surf, uint32_t flags, int picture, double along,
                                double bottom, double altitude) {
    const Picture& p = kPictures[picture];
    double s = 8.0 * along + 8.0 * surf.offsetX;
    if (flags & 4) s = p.width - s;
    const double up = 8.0 * (bottom - altitude) + 8.0 * surf.offsetY;
    return {s, p.height - up};
}

std::array<double, 2> flatTexel(const JediSurface& surf, int picture, double x, double z) {
    const Picture& p = kPictures[picture];
    return {8.0 * (surf.offsetX - x), p.height - 8.0 * (z - surf.offsetY)};
}

// Room A (8 x 8, floor 0, ceiling -16) and, east of it, room B with a higher floor and a lower
// ceiling, joined through A's east wall, with the test's pictures as the level's textures.
JediLevel twoRoomLevel(int& a, int& b) {
    JediLevel level = jediBaseLevel();
    level.textures = {};
    level.numTextures = 0;
    for (const Picture& p : kPictures) addJediTexture(level, p.name);
    a = addJediSector(level, {{0, 0}, {0, 8}, {8, 8}, {8, 0}}, 0.0f, -16.0f, 0);
    b = addJediSector(level, {{8, 0}, {8, 8}, {16, 8}, {16, 0}}, -2.0f, -12.0f, 0);
    return level;
}

// The two rooms, their walls and flats placed.
TEST(JediPlacement, WallsAndFlatsAsTheEngineDrawsThem) {
    int a = 0, b = 0;
    JediLevel level = twoRoomLevel(a, b);
    JediSector& ra = level.sectors[a];
    JediSector& rb = level.sectors[b];
    ra.floor = {1, 1.5f, 2.25f, 0};
    ra.ceiling = {1, -3.0f, 0.5f, 0};
    // A's west wall (0,0) -> (0,8): solid, offsets; its north wall (0,8) -> (8,8): flipped.
    ra.walls[0].middle = {0, 0.75f, 1.5f, 0};
    ra.walls[1].middle = {0, 0.25f, 0.0f, 0};
    ra.walls[1].flags = 4;
    // A's east wall (8,8) -> (8,0) adjoins B's west wall (8,0) -> (8,8).
    JediWall& join = ra.walls[2];
    join.adjoin = int16_t(b), join.mirror = 0;
    join.top = {2, 0.5f, 1.0f, 0};
    join.bottom = {3, 2.0f, 0.25f, 0};
    rb.walls[0].adjoin = int16_t(a), rb.walls[0].mirror = 2;
    rb.flags = 1;  // exterior: B's ceiling shows the sky

    std::vector<FixtureFile> files{{"T.LEV", fixtureBytes(writeLev(level))}};
    for (const Picture& p : kPictures)
        files.push_back({std::string(p.name) + ".BM",
                         makeBm(p.width, p.height,
                                std::vector<uint8_t>(size_t(p.width) * p.height, 7))});
    TempFolder dir;
    ASSERT_EQ(writeFixtureFile(dir / "t.gob", makeGob(files)), 0);
    const ProgramRun run = runProgram(
        kBinary, {"-ResFile", "t.gob", "-Level", "t.lev", "out.map", "-TD", "d"}, dir.path);
    ASSERT_EQ(run.status, 0) << run.output;
    const MapCheckResult r = checkMapFile(dir / "out.map");
    ASSERT_TRUE(r.ok()) << r.report();

    for (const double z : {2.0, 6.5}) {  // west wall: along = Z from its left vertex (0,0)
        const double alt = -5.0 - z;
        const auto e = wallTexel(ra.walls[0].middle, 0, 0, z, ra.floorAltitude, alt);
        expectTexel(r, "solid wall", toMap(0, z, alt), {1, 0, 0}, 0, e[0], e[1]);
    }
    for (const double x : {1.0, 5.5}) {  // north wall, flipped: along = X from (0,8)
        const auto e = wallTexel(ra.walls[1].middle, 4, 0, x, ra.floorAltitude, -9.0);
        expectTexel(r, "flipped wall", toMap(x, 8, -9.0), {0, -1, 0}, 0, e[0], e[1]);
    }
    for (const double z : {1.5, 7.0}) {  // east wall from its left vertex (8,8): along = 8 - Z
        const auto top = wallTexel(join.top, 0, 2, 8 - z, rb.ceilingAltitude, -14.0);
        expectTexel(r, "top part", toMap(8, z, -14.0), {-1, 0, 0}, 2, top[0], top[1]);
        const auto bot = wallTexel(join.bottom, 0, 3, 8 - z, ra.floorAltitude, -1.0);
        expectTexel(r, "bottom part", toMap(8, z, -1.0), {-1, 0, 0}, 3, bot[0], bot[1]);
    }
    // B's ceiling carries Quake II's sky flag, A's does not.
    const MapCheckPlane* sky = faceAtPoint(r, toMap(12, 4, -12.0), {0, 0, -1});
    const MapCheckPlane* roof = faceAtPoint(r, toMap(4, 4, -16.0), {0, 0, -1});
    ASSERT_NE(sky, nullptr);
    ASSERT_NE(roof, nullptr);
    EXPECT_EQ(sky->flags & 4, 4);
    EXPECT_EQ(roof->flags & 4, 0);
    for (const auto& [x, z] : {std::pair{2.0, 3.0}, std::pair{6.5, 5.25}}) {
        const auto f = flatTexel(ra.floor, 1, x, z);
        expectTexel(r, "floor", toMap(x, z, 0.0), {0, 0, 1}, 1, f[0], f[1]);
        const auto c = flatTexel(ra.ceiling, 1, x, z);
        expectTexel(r, "ceiling", toMap(x, z, -16.0), {0, 0, -1}, 1, c[0], c[1]);
    }
}

// Sky and masks, in both targets. Room A is exterior (sector flag 1: its ceiling shows the sky),
// room B east of it a pit (flag 128: its floor does). Quake II: those faces keep their texture
// and carry the sky flag (4). Quake I: the compiler knows sky only by a name starting with "sky",
// so every face of the brush above the sky ceiling (below the sky floor) is "sky" + texture, and
// the picture is extracted under that name. The wall between A and B shows its MID texture on
// both sides (wall flag 1): one cut-out brush entity ("{" + texture, Quake II's alpha-test flag)
// across the opening, each side showing its own wall's texture placed as a solid wall's middle
// (from the sector's floor); func_illusionary unless a wall forbids walking through (third wall
// flags, 2), then func_wall. The cut-out's BM transparent colour (index 0) is extracted with
// alpha 0, every other pixel opaque.
TEST(JediPlacement, SkyAndMasksInBothTargets) {
    struct Case {
        const char* what;
        bool quake1;
        uint32_t walkFlags;
        const char* classname;
    };
    const Case cases[] = {{"Quake II, passable", false, 0, "func_illusionary"},
                          {"Quake I, passable", true, 0, "func_illusionary"},
                          {"Quake II, fence", false, 2, "func_wall"},
                          {"Quake I, fence", true, 2, "func_wall"}};
    // Pixels of index 0 (transparent in a BM) every fifth pixel.
    auto pixels = [](const Picture& p) {
        std::vector<uint8_t> v(size_t(p.width) * p.height);
        for (size_t i = 0; i < v.size(); ++i) v[i] = i % 5 == 0 ? 0 : uint8_t(7 + i % 50);
        return v;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int a = 0, b = 0;
        JediLevel level = twoRoomLevel(a, b);
        JediSector& ra = level.sectors[a];
        JediSector& rb = level.sectors[b];
        ra.flags = 1, ra.ceiling.texture = 2;  // sky: top03
        rb.flags = 128, rb.floor.texture = 1;  // pit: floor02
        JediWall& join = ra.walls[2];  // (8,8) -> (8,0)
        JediWall& mirror = rb.walls[0];  // (8,0) -> (8,8)
        join.adjoin = int16_t(b), join.mirror = 0;
        mirror.adjoin = int16_t(a), mirror.mirror = 2;
        join.flags = 1, mirror.flags = 1;
        join.middle = {3, 0.5f, 0.25f, 0};    // bot04, seen from A
        mirror.middle = {2, 1.25f, 0.0f, 0};  // top03, seen from B
        join.walkFlags = c.walkFlags;

        std::vector<FixtureFile> files{{"T.LEV", fixtureBytes(writeLev(level))},
                                       {"SECBASE.PAL", std::vector<uint8_t>(768, 20)}};
        for (const Picture& p : kPictures)
            files.push_back({std::string(p.name) + ".BM", makeBm(p.width, p.height, pixels(p))});
        TempFolder dir;
        ASSERT_EQ(writeFixtureFile(dir / "t.gob", makeGob(files)), 0);
        std::vector<std::string> args = {"-ResFile", "t.gob", "-Level", "t.lev", "out.map", "-textureTGA", "d"};
        if (c.quake1) args.push_back("-Quake1");
        const ProgramRun run = runProgram(kBinary, args, dir.path);
        ASSERT_EQ(run.status, 0) << run.output;
        const MapCheckResult r = checkMapFile(dir / "out.map");
        ASSERT_TRUE(r.ok()) << r.report();
        auto named = [&](const std::string& name) { return c.quake1 ? name : "d/" + name; };

        // Sky.
        const MapCheckPlane* skyCeiling = faceAtPoint(r, toMap(4, 4, -16.0), {0, 0, -1});
        const MapCheckPlane* skyFloor = faceAtPoint(r, toMap(12, 4, -2.0), {0, 0, 1});
        const MapCheckPlane* plainFloor = faceAtPoint(r, toMap(4, 4, 0.0), {0, 0, 1});
        ASSERT_NE(skyCeiling, nullptr);
        ASSERT_NE(skyFloor, nullptr);
        ASSERT_NE(plainFloor, nullptr);
        if (c.quake1) {
            EXPECT_EQ(skyCeiling->texture, "skytop03");
            EXPECT_EQ(skyFloor->texture, "skyfloor02");
            EXPECT_EQ(plainFloor->texture, "wall01");  // A's floor keeps its name
            for (const MapCheckBrush& brush : r.brushList) {
                int skies = 0;
                for (const MapCheckPlane& p : brush.planes) skies += p.texture.rfind("sky", 0) == 0;
                EXPECT_TRUE(skies == 0 || skies == int(brush.planes.size())) << "brush at line " << brush.line;
            }
            EXPECT_TRUE(std::filesystem::exists(dir / "d/skytop03.tga"));
            EXPECT_TRUE(std::filesystem::exists(dir / "d/skyfloor02.tga"));
        } else {
            EXPECT_EQ(skyCeiling->texture, "d/top03");
            EXPECT_EQ(skyCeiling->flags & 4, 4);
            EXPECT_EQ(skyFloor->texture, "d/floor02");
            EXPECT_EQ(skyFloor->flags & 4, 4);
            EXPECT_EQ(plainFloor->flags & 4, 0);
        }

        // The mask: the one brush of a brush entity other than the light groups.
        const MapCheckBrush* mask = nullptr;
        for (const MapCheckBrush& brush : r.brushList)
            if (brush.entity > 0 && mapEntityValue(r.entityList[size_t(brush.entity)], "classname") &&
                *mapEntityValue(r.entityList[size_t(brush.entity)], "classname") != "func_group")
                mask = &brush;
        ASSERT_NE(mask, nullptr);
        std::string classname;
        for (const auto& [k, v] : r.entityList[size_t(mask->entity)].keys)
            if (k == "classname") classname = v;
        EXPECT_EQ(classname, c.classname);
        // The opening: from B's ceiling (-12) down to B's floor (-2).
        EXPECT_NEAR(mask->maxs[2], 8.0 * 12.0, 1e-6);
        EXPECT_NEAR(mask->mins[2], 8.0 * 2.0, 1e-6);
        for (const bool west : {true, false}) {
            const JediWall& wall = west ? join : mirror;
            const int picture = wall.middle.texture;
            const MapCheckPlane* face = nullptr;
            for (const MapCheckPlane& p : mask->planes) {
                const double nx = faceNormal(p)[0];
                if (std::abs(nx) > 0.99 && (nx < 0) == west) face = &p;
            }
            ASSERT_NE(face, nullptr);
            EXPECT_EQ(face->texture, named(std::string("{") + kPictures[picture].name));
            if (!c.quake1) {
                EXPECT_EQ(face->flags, 0x02000000);
            }
            const double floor = west ? ra.floorAltitude : rb.floorAltitude;
            const double faceX = face->points[0][0];
            for (const auto& [z, alt] : {std::pair{1.5, -4.0}, std::pair{6.0, -10.5}}) {
                // From the left vertex: A's wall runs from (8,8), B's from (8,0).
                const double along = west ? 8.0 - z : z;
                const auto e = wallTexel(wall.middle, 0, picture, along, floor, alt);
                std::array<double, 3> at = toMap(8, z, alt);
                at[0] = faceX;
                double fs = 0, ft = 0;
                ASSERT_TRUE(faceTexel(*face, at, fs, ft));
                EXPECT_LT(texelDistance(fs, e[0], kPictures[picture].width), 0.05) << fs << " vs " << e[0];
                EXPECT_LT(texelDistance(ft, e[1], kPictures[picture].height), 0.05) << ft << " vs " << e[1];
            }
        }
        // The cut-out picture: alpha 0 exactly where the BM holds index 0.
        const Picture& cut = kPictures[3];
        const std::string tga = readText(dir / "d/{bot04.tga");
        ASSERT_EQ(tga.size(), 18u + 4u * cut.width * cut.height);
        const std::vector<uint8_t> source = pixels(cut);
        for (int y = 0; y < cut.height; ++y)
            for (int x = 0; x < cut.width; ++x) {
                const uint8_t alpha = uint8_t(tga[18 + 4 * size_t((cut.height - 1 - y) * cut.width + x) + 3]);
                ASSERT_EQ(alpha, source[size_t(y * cut.width + x)] == 0 ? 0 : 255) << x << "," << y;
            }
    }
}

}  // namespace
