// Wall parts Doom draws beside sharp corners, in small generated levels run through the real
// program for both targets: a closed loop of masks with a sharp corner and a zigzag of short
// masks (each side's texture must stay in view of that side at both ends, not behind the slab of
// the mask next to it), and a void pillar with an acute corner (the slab of one wall must not
// stand before its neighbour's face), and two rooms back to back along a thin diagonal wall (no
// slab corner may stand past the other room's wall). At two points of every drawn side, near either end, the
// face met from in front must carry the side's texture where Doom puts it: u the distance from
// the side's start vertex plus its x offset, v from the reference height (the ceiling of a
// one-sided wall, the lower ceiling above a masked middle) plus its y offset, down to the point.
// Each level also passes the brush checker and compiles sealed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/archives.h"
#include "fixtures/compilercheck.h"
#include "fixtures/doomdraw.h"
#include "fixtures/doomwriter.h"
#include "fixtures/mapcheck.h"
#include "fixtures/mapfaces.h"
#include "fixtures/runprogram.h"
#include "fixtures/tempfolder.h"
#include "fixtures/textfile.h"

namespace {

const std::string kBinary = TESS_BINARY;

struct Texture {
    const char* name;
    int width, height;
};
const Texture kTextures[] = {{"STARTAN3", 128, 128}, {"COMPSPAN", 32, 128}, {"MIDGRATE", 128, 128}};

// A TEXTURE1 lump of names and sizes (no patches): what the conversion reads the sizes from,
// beside an empty PNAMES.
std::vector<uint8_t> textureLump() {
    const size_t n = std::size(kTextures);
    std::vector<uint8_t> out(4 + 4 * n);
    fixturePutU32(out, 0, uint32_t(n));
    for (size_t i = 0; i < n; ++i) {
        fixturePutU32(out, 4 + 4 * i, uint32_t(out.size()));
        std::vector<uint8_t> entry(22, 0);
        for (size_t k = 0; kTextures[i].name[k] && k < 8; ++k) entry[k] = uint8_t(kTextures[i].name[k]);
        fixturePutU16(entry, 12, uint16_t(kTextures[i].width));
        fixturePutU16(entry, 14, uint16_t(kTextures[i].height));
        out.insert(out.end(), entry.begin(), entry.end());
    }
    return out;
}

std::vector<uint8_t> levelWad(const DoomLevel& level) {
    const DoomLumps l = writeDoomLumps(level, false);
    return makeWad({{"PNAMES", std::vector<uint8_t>(4, 0)},
                    {"TEXTURE1", textureLump()},
                    {"MAP01", {}},
                    {"THINGS", writeDoomThings(level, false)},
                    {"LINEDEFS", l.lineDefs},
                    {"SIDEDEFS", l.sideDefs},
                    {"VERTEXES", l.vertexes},
                    {"SECTORS", l.sectors}});
}

// A level built from edges, vertices shared by position; every side gets its own sidedef with
// x offset 7 and y offset 3, so that placement is seen.
struct Builder {
    DoomLevel level;
    std::map<std::pair<int, int>, int> vertices;

    int vertex(int x, int y) { return sharedDoomVertex(level, vertices, x, y); }
    int side(int sector, const std::string& middle) {
        const int s = addDoomSide(level, sector, middle);
        level.sideDefs[size_t(s)].xOffset = 7;
        level.sideDefs[size_t(s)].yOffset = 3;
        return s;
    }
    // A chain of lines through `points`: one-sided walls of `right`, or two-sided masks between
    // `right` and `left` (passable).
    void chain(const std::vector<std::pair<int, int>>& points, int right, int left, const std::string& middle,
               bool closed) {
        const size_t n = points.size();
        for (size_t i = 0; i + (closed ? 0 : 1) < n; ++i) {
            const auto& a = points[i];
            const auto& b = points[(i + 1) % n];
            const int v1 = vertex(a.first, a.second), v2 = vertex(b.first, b.second);
            if (left < 0) addDoomLine(level, v1, v2, side(right, middle));
            else addDoomLine(level, v1, v2, side(right, middle), side(left, middle), 4);
        }
    }
};

// The room both levels stand in: 512 square, floor 0, ceiling 128, clockwise (y north).
int addRoom(Builder& b) {
    const int room = addDoomSector(b.level, 0, 128, "FLOOR4_8", "CEIL3_5");
    b.chain({{0, 0}, {0, 512}, {512, 512}, {512, 0}}, room, -1, "STARTAN3", true);
    addDoomThing(b.level, 64, 64, 1);
    return room;
}

// A small closed loop of masks (four lines 18 to 29 units long, a 79-degree corner) round a
// sector of the room's heights, and a zigzag of masks 5 to 17 units long turning both ways,
// between the room (west) and a strip east of it that an open line closes along x = 400.
DoomLevel maskCorners() {
    Builder b;
    const int room = addRoom(b);
    const int inside = addDoomSector(b.level, 0, 128, "FLOOR4_8", "CEIL3_5");
    // Counter-clockwise: the room lies right of every line, the loop's sector left.
    b.chain({{136, 240}, {120, 256}, {104, 232}, {120, 224}}, room, inside, "MIDGRATE", true);
    const int strip = addDoomSector(b.level, 0, 128, "FLOOR4_8", "CEIL3_5");
    // Going south, the room lies right (west), the strip left.
    b.chain({{400, 112}, {392, 110}, {396, 102}, {390, 86}, {394, 66}, {390, 60}, {396, 52}, {390, 40}, {394, 23},
             {389, 21}, {392, 16}, {400, 12}},
            room, strip, "MIDGRATE", false);
    b.chain({{400, 12}, {400, 112}}, room, strip, "-", false);
    return b.level;
}

// A void pillar of four one-sided walls, a trapezoid with two corners of 42.5 degrees (the
// room round it).
DoomLevel acutePillar() {
    Builder b;
    const int room = addRoom(b);
    // Counter-clockwise: the room lies right of every wall.
    b.chain({{200, 200}, {246, 200}, {234, 211}, {212, 211}}, room, -1, "COMPSPAN", true);
    return b.level;
}

// Two rooms back to back along a diagonal at about 63 degrees, their walls 2.7 units apart: each
// wall's slab is cut along the other room's wall, at corners off the whole units.
DoomLevel thinDiagonal() {
    Builder b;
    const int west = addDoomSector(b.level, 0, 128, "FLOOR4_8", "CEIL3_5");
    const int east = addDoomSector(b.level, 0, 128, "FLOOR4_8", "CEIL3_5");
    b.chain({{0, 0}, {0, 512}, {200, 512}, {456, 0}}, west, -1, "STARTAN3", true);
    b.chain({{203, 512}, {512, 512}, {512, 0}, {459, 0}}, east, -1, "STARTAN3", true);
    addDoomThing(b.level, 64, 64, 1);
    return b.level;
}

struct Miss {
    int checked = 0, wrong = 0;
    std::string first;
};

// How far in front of mask line `self` at (x, y) along (nx, ny) a viewer stands: six units (its
// slab may stand towards the viewer), or a quarter unit short of the first other line the view
// crosses (Doom would show that line from further off).
double viewDistance(const DoomLevel& level, size_t self, double x, double y, double nx, double ny) {
    double most = 6.0;
    for (size_t li = 0; li < level.lineDefs.size(); ++li) {
        if (li == self) continue;
        const DoomVertex& a = level.vertexes[size_t(level.lineDefs[li].startVertex)];
        const DoomVertex& b = level.vertexes[size_t(level.lineDefs[li].endVertex)];
        const double ex = b.x - a.x, ey = b.y - a.y, den = nx * ey - ny * ex;
        if (std::fabs(den) < 1e-12) continue;
        const double t = ((a.x - x) * ey - (a.y - y) * ex) / den;  // along the view
        const double u = ((a.x - x) * ny - (a.y - y) * nx) / den;  // along the other line
        if (t > 0 && u >= 0 && u <= 1) most = std::min(most, t - 0.25);
    }
    return most;
}

// Looks at every drawn side at 15% and 85% along, half way up, from in front (a unit off for a
// wall, up to six for a mask), and checks the face met.
Miss checkCorners(const DoomLevel& level, const MapFaces& faces) {
    Miss out;
    std::map<std::string, Texture> sizes;
    for (const Texture& t : kTextures) sizes[t.name] = t;
    for (size_t li = 0; li < level.lineDefs.size(); ++li) {
        const DoomLineDef& line = level.lineDefs[li];
        const bool twoSided = line.leftSide >= 0 && (line.lineFlags & 4);
        for (int s = 0; s < (twoSided ? 2 : 1); ++s) {
            const DoomSideDef& side = level.sideDefs[size_t(s == 0 ? line.rightSide : line.leftSide)];
            if (side.middleTexture == "-") continue;
            const DoomVertex& v0 = level.vertexes[size_t(s == 0 ? line.startVertex : line.endVertex)];
            const DoomVertex& v1 = level.vertexes[size_t(s == 0 ? line.endVertex : line.startVertex)];
            const double dx = v1.x - v0.x, dy = v1.y - v0.y, length = std::hypot(dx, dy);
            // The side faces the sector right of its own direction.
            const double nx = dy / length, ny = -dx / length;
            const Texture& tex = sizes.at(side.middleTexture);
            const double top = 128;  // every sector here: floor 0, ceiling 128
            const double z = 64;
            for (double f : {0.15, 0.85}) {
                const double along = f * length;
                const MapVec p = {v0.x + dx * f, v0.y + dy * f, z};
                const double back = twoSided ? viewDistance(level, li, p[0], p[1], nx, ny) : 1.0;
                const MapVec origin = {p[0] + nx * back, p[1] + ny * back, z};
                ++out.checked;
                MapFaceHit hit;
                char why[256] = "";
                if (!mapFaceHit(faces, origin, {-nx, -ny, 0}, 0, back + 0.5, hit)) {
                    std::snprintf(why, sizeof why, "no face");
                } else {
                    const MapTexel st = mapFaceTexel(*hit.face, hit.point);
                    const double u = along + side.xOffset, v = top + side.yOffset - z;
                    if (!doomNameMatches(*hit.face, doomExpectedWallName(side.middleTexture)))
                        std::snprintf(why, sizeof why, "face '%s' (line %d)", hit.face->texture.c_str(), hit.face->line);
                    else if (!doomTexelAgrees(st.s, u, tex.width) || !doomTexelAgrees(st.t, v, tex.height))
                        std::snprintf(why, sizeof why, "texel (%.2f %.2f), Doom (%.2f %.2f)", st.s, st.t, u, v);
                }
                if (!*why) continue;
                ++out.wrong;
                if (out.first.empty())
                    out.first = "line " + std::to_string(li) + " side " + std::to_string(s) + " at " +
                                std::to_string(int(f * 100)) + "%: " + why;
            }
        }
    }
    return out;
}

}  // namespace

TEST(CornerFaces, PartsBesideSharpCornersShowTheirTextureInPlace) {
    const std::pair<const char*, DoomLevel> levels[] = {{"mask corners", maskCorners()},
                                                        {"acute pillar", acutePillar()},
                                                        {"thin diagonal", thinDiagonal()}};
    for (const auto& [name, level] : levels) {
        SCOPED_TRACE(name);
        TempFolder dir;
        ASSERT_EQ(writeFixtureFile(dir / "level.wad", levelWad(level)), 0);
        for (bool quake1 : {false, true}) {
            SCOPED_TRACE(quake1 ? "Quake I" : "Quake II");
            std::vector<std::string> args = {"-ResFile", "level.wad", "-Level", "map01", "out.map", "-Replace"};
            if (quake1) args.push_back("-Quake1");
            const ProgramRun run = runProgram(kBinary, args, dir.path, "", true, 120);
            ASSERT_EQ(run.status, 0) << run.output;
            const std::string text = readText(dir / "out.map");
            const MapCheckResult r = checkMapText(text);
            EXPECT_TRUE(r.ok()) << r.report();
            MapFaces faces;
            std::string error;
            ASSERT_EQ(readMapFaces(text, faces, error), 0) << error;
            const Miss miss = checkCorners(level, faces);
            EXPECT_GE(miss.checked, 16);
            EXPECT_EQ(miss.wrong, 0) << miss.first;
            EXPECT_EQ(sealedProblem(dir / "out.map", quake1), "") << run.output;
        }
    }
}
