// Build placement, end to end: generated Build maps with their tiles go through the real program,
// and the texel the compiler would give each sample point of a face (from the written face line
// alone) must be the texel the Build engine draws there. The engine's rules are written out
// below from the map format's documentation and the engine's wall and floor drawing, in Build's
// own units, independently of the program: walls span xrepeat x 8 texels from their start point
// and fall one texel per 2048 / yrepeat height units from a reference height; floors run one
// texel per 16 plan units (8 doubled), with panning in 1/256 of the tile rounded to a power of
// two (walls: up, floors: down).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/archives.h"
#include "fixtures/artwriter.h"
#include "fixtures/buildwriter.h"
#include "fixtures/compilercheck.h"
#include "fixtures/faceproject.h"
#include "fixtures/mapcheck.h"
#include "fixtures/runprogram.h"
#include "fixtures/tempfolder.h"
#include "fixtures/textfile.h"
#include "../../tools/samplemap.h"

namespace {

const std::string kBinary = TESS_BINARY;

// Tiles of the test ART: number -> size. Tile 2's odd size shows the power-of-two panning.
struct Tile {
    int width, height;
};
const Tile kTiles[] = {{64, 64}, {32, 128}, {48, 40}, {128, 64}};

Tile tileOf(int picnum) { return kTiles[picnum]; }

// Build units to the written map's (default scale): 16 plan units and 256 height units to one,
// y turned to the north and z upwards.
std::array<double, 3> toMap(double x, double y, double z) { return {x / 16.0, -y / 16.0, -z / 256.0}; }

double pow2Up(int size) {
    int p = 1;
    while (p < size) p *= 2;
    return p;
}
double pow2Down(int size) {
    int p = 2;
    while (p * 2 <= size) p *= 2;
    return p;
}

// ---- The engine's rules ----

// The texel of point (x, y, z) on a wall part: `w` the wall (start point, repeats, x-flip), `end`
// its end point, `look` the wall giving panning and y-flip, zRef the part's reference height.
std::array<double, 2> wallTexel(const BuildWall& w, const BuildWall& end, const BuildWall& look,
                                int zRef, double x, double y, double z, int picnum = -1,
                                const Tile* size = nullptr) {
    if (picnum < 0) picnum = look.picnum;
    const int height = size ? size->height : tileOf(picnum).height;
    const double dx = end.x - w.x, dy = end.y - w.y;
    const double along = ((x - w.x) * dx + (y - w.y) * dy) / (dx * dx + dy * dy);  // 0..1
    const double across = w.xRepeat * 8.0;
    double s = ((w.cstat & 8) ? 1.0 - along : along) * across + look.xPanning;
    double t = (z - zRef) * w.yRepeat / 2048.0 +
               look.yPanning * pow2Up(height) / 256.0;
    if (look.cstat & 256) t = -t;
    return {s, t};
}

// The texel of point (x, y) on a sector's floor (or ceiling, with that plane's fields).
std::array<double, 2> planeTexel(const BuildMap& map, const BuildSector& sec, bool floor, double x,
                                 double y) {
    const int stat = floor ? sec.floorStat : sec.ceilingStat;
    const int picnum = floor ? sec.floorPicnum : sec.ceilingPicnum;
    const double unit = (stat & 8) ? 8.0 : 16.0;
    double s = x, t = -y;
    if (stat & 64) {  // relative to the first wall: along it from its start, and across it
        const BuildWall& a = map.walls[sec.wallPtr];
        const BuildWall& b = map.walls[a.point2];
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        const double ux = (b.x - a.x) / len, uy = (b.y - a.y) / len;
        s = (x - a.x) * ux + (y - a.y) * uy;
        t = (y - a.y) * ux - (x - a.x) * uy;
        if (stat & 2) {
            const double slope = (floor ? sec.floorHeinum : sec.ceilingHeinum) / 4096.0;
            t *= std::sqrt(1 + slope * slope);  // measured along the slope
        }
    }
    s /= unit, t /= unit;
    if (stat & 4) std::swap(s, t);
    if (stat & 16) s = -s;
    if (stat & 32) t = -t;
    s += (floor ? sec.floorXPanning : sec.ceilingXPanning) * pow2Down(tileOf(picnum).width) / 256.0;
    t += (floor ? sec.floorYPanning : sec.ceilingYPanning) * pow2Down(tileOf(picnum).height) / 256.0;
    return {s, t};
}

// ---- Probing the written map ----

struct Probe {
    std::string what;
    std::array<double, 3> at;      // in Build units
    std::array<double, 3> normal;  // outward normal of the face in the map's axes
    std::array<double, 2> expect;  // texel by the engine's rule
    int picnum;
};

void expectProbe(const MapCheckResult& r, const Probe& p) {
    SCOPED_TRACE(p.what);
    const std::array<double, 3> at = toMap(p.at[0], p.at[1], p.at[2]);
    const MapCheckPlane* face = faceAtPoint(r, at, p.normal);
    ASSERT_NE(face, nullptr) << "no face at " << at[0] << " " << at[1] << " " << at[2];
    EXPECT_EQ(face->texture, "b/" + std::to_string(p.picnum));
    double s = 0, t = 0;
    ASSERT_TRUE(faceTexel(*face, at, s, t));
    const Tile tile = tileOf(p.picnum);
    EXPECT_LT(texelDistance(s, p.expect[0], tile.width), 0.05) << s << " vs " << p.expect[0];
    EXPECT_LT(texelDistance(t, p.expect[1], tile.height), 0.05) << t << " vs " << p.expect[1];
}

std::vector<ArtTile> testTiles() {
    std::vector<ArtTile> tiles;
    for (const Tile& t : kTiles) tiles.push_back(artTile(uint16_t(t.width), uint16_t(t.height)));
    return tiles;
}

// Converts `map` (Quake II, or with `options` such as -Quake1 and a texture option) with the
// textures named under "b/".
MapCheckResult convert(const BuildMap& map, TempFolder& dir, std::vector<std::string> options = {}) {
    std::vector<uint8_t> palette = makeStepPalette();
    palette.resize(768 + 32 * 256, 0);  // Build's shade tables follow the colours
    EXPECT_EQ(writeFixtureFile(dir / "t.grp",
                               makeGrp({{"T.MAP", writeBuildMap(map, 7)},
                                        {"TILES000.ART", makeArt(0, testTiles())},
                                        {"PALETTE.DAT", palette}})),
              0);
    std::vector<std::string> args = {"-ResFile", "t.grp", "-Level", "t.map", "out.map"};
    // One texture option names the folder: the dummy one unless the case extracts.
    if (std::none_of(options.begin(), options.end(),
                     [](const std::string& o) { return o.rfind("-texture", 0) == 0; }))
        args.insert(args.end(), {"-TD", "b"});
    args.insert(args.end(), options.begin(), options.end());
    const ProgramRun run = runProgram(kBinary, args, dir.path);
    EXPECT_EQ(run.status, 0) << run.output;
    const MapCheckResult r = checkMapFile(dir / "out.map");
    EXPECT_TRUE(r.ok()) << r.report();
    if (const char* keep = std::getenv("BUILDPLACE_KEEP"))  // a copy of the map to look at
        writeFixtureFile(keep, fixtureBytes(readText(dir / "out.map")));
    return r;
}

// A square room of 1024 at (x, y), ceiling at -16384 and floor at 0, walls of tile 0.
int room(BuildMap& map, int x, int y, int size = 1024) {
    return addSector(map, {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}}, -16384, 0);
}

struct WallCase {
    const char* what;
    int xRepeat, yRepeat, xPanning, yPanning, cstat, picnum;
};

// One-sided walls: each case is the north wall of a room of its own; the face looks south
// (-y in the map's axes... the room lies to the south, +y in Build, -y in the map).
TEST(BuildPlacement, OneSidedWallsAsTheEngineDrawsThem) {
    const WallCase cases[] = {
        {"plain", 8, 8, 0, 0, 0, 0},
        {"repeats and panning", 4, 16, 20, 64, 0, 0},
        {"align bottom", 8, 8, 0, 32, 4, 0},
        {"x-flip", 3, 8, 5, 0, 8, 0},
        {"y-flip", 8, 12, 0, 40, 256, 0},
        {"tall tile", 16, 4, 7, 200, 0, 1},
        {"odd tile, panning by the power of two above it", 5, 9, 11, 100, 4, 2},
    };
    BuildMap map;
    std::vector<int> walls;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const int s = room(map, int(i) * 2048, 0);
        BuildWall& w = map.walls[map.sectors[s].wallPtr];
        w.xRepeat = uint8_t(cases[i].xRepeat), w.yRepeat = uint8_t(cases[i].yRepeat);
        w.xPanning = uint8_t(cases[i].xPanning), w.yPanning = uint8_t(cases[i].yPanning);
        w.cstat = uint16_t(cases[i].cstat), w.picnum = int16_t(cases[i].picnum);
        walls.push_back(map.sectors[s].wallPtr);
    }
    map.posX = 512, map.posY = 512, map.posZ = -4096;
    TempFolder dir;
    const MapCheckResult r = convert(map, dir);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const BuildWall& w = map.walls[walls[i]];
        const BuildWall& end = map.walls[w.point2];
        const BuildSector& sec = map.sectors[i];
        const int zRef = (w.cstat & 4) ? sec.floorZ : sec.ceilingZ;
        for (const auto& [along, z] : {std::pair{0.25, -3000.0}, std::pair{0.8, -12000.0}}) {
            const double x = w.x + along * (end.x - w.x), y = w.y;
            expectProbe(r, {cases[i].what, {x, y, z}, {0, -1, 0},
                            wallTexel(w, end, w, zRef, x, y, z), w.picnum});
        }
    }
}

// Two-sided walls: room A and, east of it, room B with a higher floor and a lower ceiling; A's
// east wall shows an upper and a lower part towards A (faces looking west).
TEST(BuildPlacement, UpperAndLowerPartsAsTheEngineDrawsThem) {
    struct Case {
        const char* what;
        int cstat, otherCstat, xPanning, otherXPanning, yPanning, otherYPanning;
    };
    const Case cases[] = {
        {"pegged to the next sector", 0, 0, 3, 0, 16, 0},
        {"align bottom", 4, 4, 0, 0, 0, 0},
        {"lower part swapped: the other wall's tile, panning, align and flip", 2, 4 | 256, 9, 30,
         20, 50},
        {"x-flip", 8, 0, 12, 0, 0, 0},
    };
    BuildMap map;
    std::vector<int> eastWalls;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const int x = int(i) * 4096;
        const int a = room(map, x, 0);
        const int b = addSector(map, {{x + 1024, 0}, {x + 2048, 0}, {x + 2048, 1024}, {x + 1024, 1024}},
                                -14336, -2048);
        (void)a, (void)b;
        ASSERT_EQ(linkWallsAt(map, x + 1024, 0, x + 1024, 1024), 0);
        const int w = findWall(map, x + 1024, 0, x + 1024, 1024);
        BuildWall& wall = map.walls[w];
        BuildWall& other = map.walls[wall.nextWall];
        wall.xRepeat = 6, wall.yRepeat = 10;
        wall.cstat = uint16_t(cases[i].cstat), other.cstat = uint16_t(cases[i].otherCstat);
        wall.xPanning = uint8_t(cases[i].xPanning), other.xPanning = uint8_t(cases[i].otherXPanning);
        wall.yPanning = uint8_t(cases[i].yPanning), other.yPanning = uint8_t(cases[i].otherYPanning);
        wall.picnum = 0, other.picnum = 3;
        eastWalls.push_back(w);
    }
    map.posX = 512, map.posY = 512, map.posZ = -4096;
    TempFolder dir;
    const MapCheckResult r = convert(map, dir);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const BuildWall& w = map.walls[eastWalls[i]];
        const BuildWall& end = map.walls[w.point2];
        const BuildWall& other = map.walls[w.nextWall];
        const BuildSector& a = map.sectors[2 * i];
        const BuildSector& b = map.sectors[2 * i + 1];
        const BuildWall& lowerLook = (w.cstat & 2) ? other : w;
        const int upperRef = (w.cstat & 4) ? a.ceilingZ : b.ceilingZ;
        const int lowerRef = (lowerLook.cstat & 4) ? a.ceilingZ : b.floorZ;
        for (const double along : {0.2, 0.7}) {
            const double x = w.x, y = w.y + along * (end.y - w.y);
            expectProbe(r, {std::string(cases[i].what) + ", upper", {x, y, -15500}, {-1, 0, 0},
                            wallTexel(w, end, w, upperRef, x, y, -15500), w.picnum});
            expectProbe(r, {std::string(cases[i].what) + ", lower", {x, y, -900}, {-1, 0, 0},
                            wallTexel(w, end, lowerLook, lowerRef, x, y, -900), lowerLook.picnum});
        }
    }
}

// Floors and ceilings: one room per case, the floor (face up) and the ceiling (face down).
TEST(BuildPlacement, FloorsAndCeilingsAsTheEngineDrawsThem) {
    struct Case {
        const char* what;
        int stat, xPanning, yPanning, picnum;
    };
    const Case cases[] = {
        {"plain", 0, 0, 0, 0},
        {"panning", 0, 40, 200, 3},
        {"swap x/y", 4, 0, 0, 0},
        {"x-flip", 16, 10, 0, 0},
        {"y-flip", 32, 0, 10, 0},
        {"double smooshiness", 8, 0, 0, 3},
        {"relative alignment", 64, 16, 32, 0},
        {"relative, swapped and flipped", 64 | 4 | 16, 0, 0, 3},
        {"odd tile, panning by the power of two below it", 0, 100, 100, 2},
    };
    BuildMap map;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Rooms of five corners, their first wall on a slant, so relative alignment turns.
        const int x = int(i) * 2048;
        const int s = addSector(map, {{x, 200}, {x + 900, 0}, {x + 1024, 1024}, {x, 1024}, {x, 600}},
                                -16384, 0);
        BuildSector& sec = map.sectors[s];
        sec.floorStat = sec.ceilingStat = uint16_t(cases[i].stat);
        sec.floorXPanning = uint8_t(cases[i].xPanning), sec.floorYPanning = uint8_t(cases[i].yPanning);
        sec.ceilingXPanning = uint8_t(cases[i].yPanning), sec.ceilingYPanning = uint8_t(cases[i].xPanning);
        sec.floorPicnum = sec.ceilingPicnum = int16_t(cases[i].picnum);
    }
    map.posX = 512, map.posY = 512, map.posZ = -4096;
    TempFolder dir;
    const MapCheckResult r = convert(map, dir);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const BuildSector& sec = map.sectors[i];
        for (const auto& [x, y] : {std::pair{300.0, 500.0}, std::pair{800.0, 900.0}}) {
            const double px = double(i) * 2048 + x;
            expectProbe(r, {std::string(cases[i].what) + ", floor", {px, y, 0}, {0, 0, 1},
                            planeTexel(map, sec, true, px, y), sec.floorPicnum});
            expectProbe(r, {std::string(cases[i].what) + ", ceiling", {px, y, -16384}, {0, 0, -1},
                            planeTexel(map, sec, false, px, y), sec.ceilingPicnum});
        }
    }
}

// A sloped floor aligned to its first wall: the texture runs along the slope, a tile per tile
// width measured on the slanted surface, not on its plan.
TEST(BuildPlacement, SlopedFloorMeasuredAlongTheSlope) {
    BuildMap map;
    const int s = room(map, 0, 0, 2048);
    BuildSector& sec = map.sectors[s];
    sec.floorStat = 2 | 64;
    sec.floorHeinum = -1024;  // rises a quarter of its run from the first wall southwards
    sec.floorYPanning = 0;
    map.posX = 1024, map.posY = 1024, map.posZ = -12000;
    TempFolder dir;
    const MapCheckResult r = convert(map, dir);
    for (const auto& [x, y] : {std::pair{400.0, 300.0}, std::pair{1500.0, 1700.0}}) {
        // The floor's height there: from the first wall (y = 0), heinum / 256 height units per
        // plan unit towards the sector's inside.
        const double z = sec.floorZ + sec.floorHeinum / 256.0 * y;
        const std::array<double, 3> at = toMap(x, y, z);
        // The face's normal leans towards the slope's fall.
        const double rise = sec.floorHeinum / 256.0 / 16.0;  // map units of height per map unit
        const double len = std::hypot(rise, 1.0);
        expectProbe(r, {"sloped", {x, y, z}, {0, -rise / len, 1 / len}, planeTexel(map, sec, true, x, y),
                        sec.floorPicnum});
        (void)at;
    }
}

}  // namespace

namespace {

// The brush a face line belongs to.
const MapCheckBrush* brushOf(const MapCheckResult& r, const MapCheckPlane* face) {
    for (const MapCheckBrush& b : r.brushList)
        for (const MapCheckPlane& p : b.planes)
            if (&p == face) return &b;
    return nullptr;
}

std::string keyOf(const MapCheckEntity& e, const std::string& key) {
    for (const auto& [k, v] : e.keys)
        if (k == key) return v;
    return "";
}

// Quake I names textures by name alone (they lie in a WAD), Quake II by folder and name.
std::string written(bool quake1, const std::string& name) { return quake1 ? name : "b/" + name; }
bool skyName(const std::string& texture) { return texture.rfind("sky", 0) == 0; }

// A parallaxed ceiling or floor (stat bit 1) shows its tile as the sky. Quake II: the face keeps
// the tile's name and carries the sky flag (4). Quake I: the compiler gives sky contents only to
// textures named "sky...", and takes a brush's contents from all its faces, so every face of the
// brush above the sky ceiling (below the sky floor) is named "sky" + tile, and no brush mixes
// sky and other faces. The extracted sky picture is the tile under the face's name. The other
// plane of the room stays an ordinary face.
TEST(BuildPlacement, ParallaxedPlanesAreSkyInBothTargets) {
    struct Case {
        const char* what;
        bool floor, quake1;
    };
    const Case cases[] = {{"ceiling, Quake II", false, false}, {"floor, Quake II", true, false},
                          {"ceiling, Quake I", false, true}, {"floor, Quake I", true, true}};
    const std::vector<ArtTile> tiles = testTiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuildMap map;
        const int s = room(map, 0, 0);
        BuildSector& sec = map.sectors[s];
        (c.floor ? sec.floorStat : sec.ceilingStat) = 1;
        (c.floor ? sec.floorPicnum : sec.ceilingPicnum) = 3;
        map.posX = 512, map.posY = 512, map.posZ = -4096;
        TempFolder dir;
        std::vector<std::string> options = {"-textureTGA", "b"};
        if (c.quake1) options.push_back("-Quake1");
        const MapCheckResult r = convert(map, dir, options);
        const MapCheckPlane* ceiling = faceAtPoint(r, toMap(500, 500, -16384), {0, 0, -1});
        const MapCheckPlane* floor = faceAtPoint(r, toMap(500, 500, 0), {0, 0, 1});
        ASSERT_NE(ceiling, nullptr);
        ASSERT_NE(floor, nullptr);
        const MapCheckPlane* sky = c.floor ? floor : ceiling;
        const MapCheckPlane* plain = c.floor ? ceiling : floor;
        std::string picture;
        if (c.quake1) {
            EXPECT_EQ(sky->texture, "sky3");
            EXPECT_FALSE(skyName(plain->texture)) << plain->texture;
            const MapCheckBrush* brush = brushOf(r, sky);
            ASSERT_NE(brush, nullptr);
            for (const MapCheckPlane& p : brush->planes) EXPECT_EQ(p.texture, "sky3") << "line " << p.line;
            for (const MapCheckBrush& b : r.brushList) {
                int skies = 0;
                for (const MapCheckPlane& p : b.planes) skies += skyName(p.texture);
                EXPECT_TRUE(skies == 0 || skies == int(b.planes.size())) << "brush at line " << b.line;
            }
            picture = "sky3.tga";
        } else {
            EXPECT_EQ(sky->texture, "b/3");
            EXPECT_EQ(sky->flags & 4, 4);
            EXPECT_EQ(plain->flags & 4, 0);
            picture = "3.tga";
        }
        // The sky picture: tile 3's pixels in the palette's colours, rows from the bottom up.
        const std::string tga = readText(dir / ("b/" + picture));
        const ArtTile& tile = tiles[3];
        ASSERT_EQ(tga.size(), 18u + 4u * tile.width * tile.height) << picture;
        for (const auto& [x, y] : {std::pair{0u, 0u}, std::pair{77u, 13u}, std::pair{127u, 63u}}) {
            uint8_t red = 0, green = 0, blue = 0;
            stepPaletteColour(tile.pixels[y * tile.width + x], red, green, blue);
            const size_t at = 18 + 4 * ((tile.height - 1 - y) * tile.width + x);
            EXPECT_EQ(uint8_t(tga[at + 2]), red) << x << "," << y;
            EXPECT_EQ(uint8_t(tga[at + 1]), green) << x << "," << y;
            EXPECT_EQ(uint8_t(tga[at]), blue) << x << "," << y;
        }
    }
}

// The step between two ceilings: Build draws the upper part only where one of the two is not
// parallaxed; between two parallaxed ceilings the sky shows there (and so between two
// parallaxed floors for the lower part). Room A's ceiling is sky and higher than room B's; B's is
// sky or not; the same for the floors, B's being higher. Quake II: the face of each part carries
// the sky flag exactly when both planes are sky. Quake I: it is named "sky..." then.
TEST(BuildPlacement, StepsBetweenParallaxedPlanesAreSky) {
    struct Case {
        const char* what;
        bool nextSky, quake1;
    };
    const Case cases[] = {{"both sky, Quake II", true, false}, {"one sky, Quake II", false, false},
                          {"both sky, Quake I", true, true}, {"one sky, Quake I", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuildMap map;
        const int a = room(map, 0, 0, 2048);
        const int b = addSector(map, {{2048, 0}, {4096, 0}, {4096, 2048}, {2048, 2048}}, -12288, -2048, 1);
        ASSERT_EQ(linkWallsAt(map, 2048, 0, 2048, 2048), 0);
        map.sectors[a].ceilingStat = 1, map.sectors[a].floorStat = 1;
        map.sectors[a].ceilingPicnum = 3, map.sectors[a].floorPicnum = 3;
        if (c.nextSky) map.sectors[b].ceilingStat = 1, map.sectors[b].floorStat = 1;
        map.sectors[b].ceilingPicnum = 3, map.sectors[b].floorPicnum = 3;
        map.posX = 1024, map.posY = 1024, map.posZ = -4096;
        TempFolder dir;
        const MapCheckResult r =
            convert(map, dir, c.quake1 ? std::vector<std::string>{"-Quake1"} : std::vector<std::string>{});
        for (const auto& [part, z] : {std::pair{"upper", -14336.0}, std::pair{"lower", -1024.0}}) {
            SCOPED_TRACE(part);
            const MapCheckPlane* face = faceAtPoint(r, toMap(2048, 1024, z), {-1, 0, 0});
            ASSERT_NE(face, nullptr);
            if (c.quake1) {
                EXPECT_EQ(skyName(face->texture), c.nextSky) << face->texture;
            } else {
                EXPECT_EQ(face->flags & 4, c.nextSky ? 4 : 0) << face->texture;
                EXPECT_EQ(face->texture, c.nextSky ? "b/3" : "b/0");
            }
        }
    }
}

// A generated level under a parallaxed sky, with a masked window between its two rooms, compiles
// sealed in both targets: the sky brushes close it like any roof. (The rooms are 128 units high,
// room enough for Quake I's largest hull.)
TEST(BuildPlacement, LevelUnderAParallaxedSkyCompilesSealed) {
    BuildMap map;
    const int a = room(map, 0, 0, 2048);
    const int b = addSector(map, {{2048, 0}, {4096, 0}, {4096, 2048}, {2048, 2048}}, -28672, 0);
    ASSERT_EQ(linkWallsAt(map, 2048, 0, 2048, 2048), 0);
    const int w = findWall(map, 2048, 0, 2048, 2048);
    map.walls[w].cstat = 16 | 1, map.walls[w].overPicnum = 2;
    map.walls[map.walls[w].nextWall].cstat = 16 | 1, map.walls[map.walls[w].nextWall].overPicnum = 2;
    map.sectors[a].ceilingStat = 1, map.sectors[a].ceilingPicnum = 3;
    map.sectors[b].ceilingStat = 1, map.sectors[b].ceilingPicnum = 3;
    map.sectors[a].ceilingZ = -32768;
    // The start 32 units up: Quake I's player hulls reach 24 units below the origin, and the
    // start is the only thing in the open they are filled from.
    map.posX = 1024, map.posY = 1024, map.posZ = -8192;
    for (const bool quake1 : {false, true}) {
        SCOPED_TRACE(quake1 ? "Quake I" : "Quake II");
        TempFolder dir;
        const MapCheckResult r = convert(map, dir, quake1 ? std::vector<std::string>{"-Quake1"}
                                                          : std::vector<std::string>{});
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(sealedProblem(dir / "out.map", quake1), "");
    }
    if (compilerCheckScript().empty()) GTEST_SKIP() << "written and checked, not compiled";
}

// Masked walls (cstat 16): both walls of an opening are masked, each with its own tile. One brush
// entity stands in the opening (from the lower ceiling to the higher floor): func_wall when a
// wall has the blocking bit (1), func_illusionary when neither has. Each side shows its own
// wall's tile as a cut-out: Quake I "{" + tile, Quake II the tile's "{" name with the alpha-test
// flag (0x02000000). The engine places a masked wall like a one-sided one, from the top of the
// opening, or its bottom with align-bottom (4).
TEST(BuildPlacement, MaskedWallsAreCutOutBrushEntities) {
    struct Case {
        const char* what;
        int cstat, otherCstat, xPanning, yPanning;
        const char* classname;
    };
    const Case cases[] = {
        {"passable", 16, 16, 0, 0, "func_illusionary"},
        {"blocking on one side", 16 | 1, 16, 5, 40, "func_wall"},
        {"align bottom, x-flip", 16 | 4 | 8, 16 | 4, 9, 20, "func_illusionary"},
    };
    for (const bool quake1 : {false, true}) {
        BuildMap map;
        std::vector<int> maskWalls;
        for (size_t i = 0; i < std::size(cases); ++i) {
            const int x = int(i) * 4096;
            room(map, x, 0);
            addSector(map, {{x + 1024, 0}, {x + 2048, 0}, {x + 2048, 1024}, {x + 1024, 1024}}, -12288,
                      -2048);
            EXPECT_EQ(linkWallsAt(map, x + 1024, 0, x + 1024, 1024), 0);
            const int w = findWall(map, x + 1024, 0, x + 1024, 1024);
            BuildWall& wall = map.walls[w];
            BuildWall& other = map.walls[wall.nextWall];
            wall.cstat = uint16_t(cases[i].cstat), other.cstat = uint16_t(cases[i].otherCstat);
            wall.overPicnum = 1, other.overPicnum = 2;
            wall.xRepeat = 4, wall.yRepeat = 16, other.xRepeat = 8, other.yRepeat = 8;
            wall.xPanning = uint8_t(cases[i].xPanning), wall.yPanning = uint8_t(cases[i].yPanning);
            maskWalls.push_back(w);
        }
        map.posX = 512, map.posY = 512, map.posZ = -4096;
        TempFolder dir;
        const MapCheckResult r =
            convert(map, dir, quake1 ? std::vector<std::string>{"-Quake1"} : std::vector<std::string>{});
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(std::string(cases[i].what) + (quake1 ? ", Quake I" : ", Quake II"));
            const BuildWall& w = map.walls[maskWalls[i]];
            const BuildWall& other = map.walls[w.nextWall];
            const int zTop = -12288, zBottom = -2048;  // the opening
            // The mask's brush: the one brush of a func_ entity (not a light group) whose faces
            // lie on x = that wall.
            const MapCheckBrush* mask = nullptr;
            for (const MapCheckBrush& b : r.brushList)
                if (b.entity > 0 && keyOf(r.entityList[size_t(b.entity)], "classname") != "func_group" &&
                    b.mins[0] < w.x / 16.0 + 1.0 && b.maxs[0] > w.x / 16.0 - 1.0)
                    mask = &b;
            ASSERT_NE(mask, nullptr);
            EXPECT_EQ(keyOf(r.entityList[size_t(mask->entity)], "classname"), cases[i].classname);
            EXPECT_NEAR(mask->maxs[2], -zTop / 256.0, 1e-6);
            EXPECT_NEAR(mask->mins[2], -zBottom / 256.0, 1e-6);
            // West face: wall w seen from room A; east face: the other wall seen from room B.
            for (const bool west : {true, false}) {
                const BuildWall& shown = west ? w : other;
                const BuildWall& end = map.walls[shown.point2];
                const MapCheckPlane* face = nullptr;
                for (const MapCheckPlane& p : mask->planes)
                    if (faceNormal(p)[0] < -0.99 || faceNormal(p)[0] > 0.99)
                        if ((faceNormal(p)[0] < 0) == west) face = &p;
                ASSERT_NE(face, nullptr);
                const std::string tile = std::to_string(shown.overPicnum);
                EXPECT_EQ(face->texture, written(quake1, "{" + tile));
                if (!quake1) {
                    EXPECT_EQ(face->flags, 0x02000000);
                }
                const int zRef = (shown.cstat & 4) ? zBottom : zTop;
                const double faceX = face->points[0][0] * 16.0;
                for (const auto& [along, z] : {std::pair{0.3, -3000.0}, std::pair{0.75, -10000.0}}) {
                    const double y = shown.y + along * (end.y - shown.y);
                    const std::array<double, 2> expect =
                        wallTexel(shown, end, shown, zRef, shown.x, y, z, shown.overPicnum);
                    double ts = 0, tt = 0;
                    ASSERT_TRUE(faceTexel(*face, toMap(faceX, y, z), ts, tt));
                    const Tile size = tileOf(shown.overPicnum);
                    EXPECT_LT(texelDistance(ts, expect[0], size.width), 0.05) << ts << " vs " << expect[0];
                    EXPECT_LT(texelDistance(tt, expect[1], size.height), 0.05) << tt << " vs " << expect[1];
                }
            }
        }
    }
}

// Every wall part the engine draws in `map`, probed at two points: a one-sided wall from
// ceiling to floor, and on a two-sided wall the upper part where the next sector's ceiling is
// lower and the lower part where its floor is higher (each within the sector's own open
// height). Each must show the wall's tile (a lower part with the swap bit: the other wall's) on
// a face looking into the wall's sector, at the engine's texel. Sloped floors fall from the
// sector's first wall, which runs along x, by heinum / 256 height units per plan unit. Prints
// and returns the parts drawn, those with the right tile and those also placed within half a
// texel.
struct PartCounts {
    int parts = 0, named = 0, placed = 0;
};
PartCounts expectWallParts(const BuildMap& map, const MapCheckResult& r, Tile (*size)(int),
                           const char* what) {
    auto floorAt = [&](const BuildSector& sec, double y) {
        if (!(sec.floorStat & 2)) return double(sec.floorZ);
        const BuildWall& first = map.walls[sec.wallPtr];
        return sec.floorZ + sec.floorHeinum / 256.0 * (y - first.y);
    };
    PartCounts n;
    for (int si = 0; si < int(map.sectors.size()); ++si) {
        const BuildSector& sec = map.sectors[si];
        for (int wi = sec.wallPtr; wi < sec.wallPtr + sec.wallNum; ++wi) {
            const BuildWall& w = map.walls[wi];
            const BuildWall& end = map.walls[w.point2];
            const double dx = end.x - w.x, dy = end.y - w.y, len = std::hypot(dx, dy);
            // Into the sector: Build's loops run clockwise on its y-down plan.
            const std::array<double, 3> normal = {-dy / len, -dx / len, 0};
            struct Part {
                const char* what;
                const BuildWall* look;
                int zRef;
                double top, bottom;  // at the probe: heights grow downwards
            };
            for (const double along : {0.3, 0.7}) {
                const double x = w.x + along * dx, y = w.y + along * dy;
                const double ceiling = sec.ceilingZ, floor = floorAt(sec, y);
                std::vector<Part> drawn;
                if (w.nextSector < 0) {
                    drawn.push_back({"one-sided", &w, (w.cstat & 4) ? int(floor) : sec.ceilingZ, ceiling, floor});
                } else {
                    const BuildSector& next = map.sectors[w.nextSector];
                    const BuildWall& other = map.walls[w.nextWall];
                    if (next.ceilingZ > sec.ceilingZ)
                        drawn.push_back({"upper", &w, (w.cstat & 4) ? sec.ceilingZ : next.ceilingZ,
                                         ceiling, std::min<double>(next.ceilingZ, floor)});
                    const BuildWall& look = (w.cstat & 2) ? other : w;
                    if (floorAt(next, y) < floor)
                        drawn.push_back({"lower", &look, (look.cstat & 4) ? sec.ceilingZ : int(floorAt(next, y)),
                                         std::max(floorAt(next, y), ceiling), floor});
                }
                for (const Part& part : drawn) {
                    if (!(part.bottom - part.top > 64)) continue;  // too thin to probe
                    const double z = part.top + 0.5 * (part.bottom - part.top);
                    SCOPED_TRACE(std::string(what) + ": sector " + std::to_string(si) + " wall " +
                                 std::to_string(wi) + " " + part.what + " at " + std::to_string(along));
                    ++n.parts;
                    const std::array<double, 3> at = toMap(x, y, z);
                    const MapCheckPlane* face = faceAtPoint(r, at, normal);
                    EXPECT_NE(face, nullptr) << "no face at " << at[0] << " " << at[1] << " " << at[2];
                    if (!face) continue;
                    const int picnum = part.look->picnum;
                    EXPECT_EQ(face->texture, "b/" + std::to_string(picnum));
                    if (face->texture != "b/" + std::to_string(picnum)) continue;
                    ++n.named;
                    const Tile tile = size(picnum);
                    const std::array<double, 2> expect =
                        wallTexel(w, end, *part.look, part.zRef, x, y, z, picnum, &tile);
                    double ts = 0, tt = 0;
                    EXPECT_TRUE(faceTexel(*face, at, ts, tt));
                    const bool right = texelDistance(ts, expect[0], tile.width) < 0.5 &&
                                       texelDistance(tt, expect[1], tile.height) < 0.5;
                    EXPECT_TRUE(right) << ts << " " << tt << " vs " << expect[0] << " " << expect[1];
                    n.placed += right;
                }
            }
        }
    }
    std::printf("%s: %d wall parts drawn, %d with the right tile, %d placed within half a texel\n",
                what, n.parts, n.named, n.placed);
    return n;
}

// The README's sample as the engine draws its walls.
TEST(BuildPlacement, SampleWallPartsAsTheEngineDrawsThem) {
    TempFolder dir;
    ASSERT_EQ(writeFixtureFile(dir / "sample.grp", sampleGrp()), 0);
    const ProgramRun run =
        runProgram(kBinary, {"-ResFile", "sample.grp", "-Level", "sample.map", "out.map", "-TD", "b"},
                   dir.path);
    ASSERT_EQ(run.status, 0) << run.output;
    const MapCheckResult r = checkMapFile(dir / "out.map");
    ASSERT_TRUE(r.ok()) << r.report();
    const PartCounts n = expectWallParts(
        sampleBuildMap(), r, [](int picnum) { return Tile{picnum == 2 ? 32 : 64, picnum == 5 ? 32 : 64}; },
        "sample");
    EXPECT_GT(n.parts, 30);
}

// Where the names went wrong on real maps: collinear walls of one sector towards two neighbours
// with different steps (one side face of each neighbour's brushes, but two tiles and two
// placements on the near side), a neighbour whose floor lies above the sector's ceiling (the
// lower part fills the whole wall), a step up onto a sloped floor, and lower parts with and
// without the swap bit next to each other.
TEST(BuildPlacement, AwkwardWallPartsAsTheEngineDrawsThem) {
    BuildMap map;
    // Room A, its east side cut into two collinear walls towards B1 and B2.
    const int a = addSector(map, {{0, 0}, {1024, 0}, {1024, 512}, {1024, 1024}, {0, 1024}}, -16384, 0);
    const int b1 = addSector(map, {{1024, 0}, {2048, 0}, {2048, 512}, {1024, 512}}, -12288, -2048, 2);
    const int b2 = addSector(map, {{1024, 512}, {2048, 512}, {2048, 1024}, {1024, 1024}}, -14336, -4096, 3);
    EXPECT_EQ(linkWallsAt(map, 1024, 0, 1024, 512), 0);
    EXPECT_EQ(linkWallsAt(map, 1024, 512, 1024, 1024), 0);
    EXPECT_EQ(linkWallsAt(map, 1024, 512, 2048, 512), 0);
    map.walls[findWall(map, 1024, 0, 1024, 512)].picnum = 0;
    map.walls[findWall(map, 1024, 512, 1024, 1024)].picnum = 1;
    // The second of A's east walls draws its lower part with B2's tile and panning.
    BuildWall& swapped = map.walls[findWall(map, 1024, 512, 1024, 1024)];
    swapped.cstat = 2;
    map.walls[swapped.nextWall].xPanning = 17;
    // Room C, south of A, and above part of it a floating D whose floor is above C's ceiling.
    const int c = addSector(map, {{0, 2048}, {1024, 2048}, {1024, 3072}, {0, 3072}}, -16384, 0, 1);
    const int d = addSector(map, {{1024, 2048}, {2048, 2048}, {2048, 3072}, {1024, 3072}}, -40960, -24576, 2);
    EXPECT_EQ(linkWallsAt(map, 1024, 2048, 1024, 3072), 0);
    // Room E with a sloped floor (falling south from its north wall) next to a flat, higher F.
    const int e = addSector(map, {{0, 4096}, {1024, 4096}, {1024, 5120}, {0, 5120}}, -16384, 0, 0);
    const int f = addSector(map, {{1024, 4096}, {2048, 4096}, {2048, 5120}, {1024, 5120}}, -16384, -1024, 3);
    EXPECT_EQ(linkWallsAt(map, 1024, 4096, 1024, 5120), 0);
    map.sectors[e].floorStat = 2, map.sectors[e].floorHeinum = 1024;
    for (BuildWall& w : map.walls) w.xRepeat = 8, w.yRepeat = 8;
    (void)a, (void)b1, (void)b2, (void)c, (void)d, (void)f;
    map.posX = 512, map.posY = 512, map.posZ = -4096;
    TempFolder dir;
    const MapCheckResult r = convert(map, dir);
    const PartCounts n = expectWallParts(map, r, tileOf, "awkward");
    EXPECT_GT(n.parts, 40);
}

}  // namespace
