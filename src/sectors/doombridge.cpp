#include "sectors/doombridge.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "maps/doomlevel.h"
#include "sectors/doomslopes.h"
#include "sectors/sectormap.h"
#include "sectors/things.h"
#include "sectors/walllink.h"
#include "support/geometry.h"
#include "support/log.h"
#include "support/texsizes.h"
#include "support/settings.h"

namespace {

// Model units: plan coordinates x 16 with y towards the south, heights x -256 (downwards).
constexpr int32_t kPlan = 16;
constexpr int32_t kHeight = -256;
// A Quake player box standing on a floor has its centre this high above it.
constexpr int32_t kStartHeight = 24;

struct Counts {
    int vertexes, sectors, lines, sides;
};

// Records the level really holds: the counts and the arrays agree after a successful read, but
// the bridge never indexes past either.
Counts countsOf(const DoomLevel& level) {
    auto clamp = [](int32_t n, size_t size) { return std::max(0, std::min(int(n), int(size))); };
    return {clamp(level.numVertexes, level.vertexes.size()), clamp(level.numSectors, level.sectors.size()),
            clamp(level.numLineDefs, level.lineDefs.size()), clamp(level.numSideDefs, level.sideDefs.size())};
}

// The sectors on the right and left of linedef i (left -1 when one-sided). False when the line
// has no right side or names a vertex, sidedef or sector outside its array; `why` then tells
// which (empty for a line without right side, which Doom uses for nothing).
bool lineSides(const DoomLevel& level, const Counts& c, int i, int& right, int& left, std::string* why) {
    const DoomLineDef& l = level.lineDefs[size_t(i)];
    if (l.rightSide == -1) {
        if (why) why->clear();
        return false;
    }
    auto bad = [&](const std::string& text) {
        if (why) *why = text;
        return false;
    };
    if (l.startVertex < 0 || l.startVertex >= c.vertexes || l.endVertex < 0 || l.endVertex >= c.vertexes)
        return bad(logFormat("names vertices %i and %i, outside the level's %i vertices", int(l.startVertex),
                             int(l.endVertex), c.vertexes));
    if (l.rightSide < 0 || l.rightSide >= c.sides || (l.leftSide != -1 && (l.leftSide < 0 || l.leftSide >= c.sides)))
        return bad(logFormat("names sidedefs %i and %i, outside the level's %i sidedefs", int(l.rightSide),
                             int(l.leftSide), c.sides));
    right = level.sideDefs[size_t(l.rightSide)].sector;
    left = l.leftSide == -1 ? -1 : level.sideDefs[size_t(l.leftSide)].sector;
    if (right < 0 || right >= c.sectors)
        return bad(logFormat("has sidedef %i naming sector %i, outside the level's %i sectors", int(l.rightSide),
                             right, c.sectors));
    if (l.leftSide != -1 && (left < 0 || left >= c.sectors))
        return bad(logFormat("has sidedef %i naming sector %i, outside the level's %i sectors", int(l.leftSide),
                             left, c.sectors));
    return true;
}

// A vertex in model units, rounded to the nearest: a UDMF fraction keeps 1/16 unit.
void vertexAt(const DoomLevel& level, int v, int32_t& x, int32_t& y) {
    x = roundHalfAway(level.vertexes[size_t(v)].x * kPlan);
    y = roundHalfAway(-level.vertexes[size_t(v)].y * kPlan);
}

// Line flags that set where Doom pegs a wall's texture.
constexpr int16_t kUpperUnpegged = 0x08;
constexpr int16_t kLowerUnpegged = 0x10;
constexpr int16_t kImpassable = 0x01;

// Doom draws the sky wherever a plane shows its sky flat; F_SKY1 is the usual one, and source
// ports treat any flat whose name holds SKY the same way.
bool isSkyFlat(const std::string& flat) {
    std::string upper = flat;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    return upper.find("SKY") != std::string::npos;
}

// What placing textures needs besides the level: the map the mappings go into, the texture
// sizes, the sky's texture name, and the lines at each vertex and a named texture of each sector
// (to find a texture for a hole).
struct Placement {
    SectorMap* out = nullptr;
    TextureSizes* sizes = nullptr;
    std::string sky;
    std::vector<std::vector<int>> vertexLines;
    std::vector<std::string> sectorTexture;  // per sector, the first named texture of its sides
    std::vector<std::vector<int>> sectorNeighbours;  // per sector, the sectors across its lines
};

// A mapping given in Doom's own units (x east, y north, z up) as the model stores it: model
// x = 16 X, y = -16 Y, z = -256 Z.
TexMapping modelMapping(const double s[4], const double t[4], double width, double height) {
    TexMapping m;
    const double* rows[2] = {s, t};
    double* outRows[2] = {m.s, m.t};
    for (int r = 0; r < 2; ++r) {
        outRows[r][0] = rows[r][0] / kPlan;
        outRows[r][1] = rows[r][1] / -kPlan;
        outRows[r][2] = rows[r][2] / kHeight;
        outRows[r][3] = rows[r][3];
    }
    m.width = width;
    m.height = height;
    return m;
}

// The wall parts of a side.
enum Part { PartUpper, PartMiddle, PartLower };

// Where Doom puts texel row 0 of a part (its texture's top), in map heights, by the pegging
// rules: a one-sided middle hangs from the ceiling, or stands on the floor when lower-unpegged;
// an upper stands on the lower ceiling, or hangs from its own ceiling when upper-unpegged; a
// lower hangs from the higher floor, or lies as if its top were at its own ceiling (the other
// ceiling when both are sky) when lower-unpegged; a masked middle hangs from the top of the opening, or stands on its bottom
// when lower-unpegged.
double textureTop(Part part, bool twoSided, int16_t flags, const DoomSector& front,
                  const DoomSector* back, double height) {
    const double fc = front.ceilingHeight, ff = front.floorHeight;
    const double bc = back ? back->ceilingHeight : fc, bf = back ? back->floorHeight : ff;
    switch (part) {
        case PartUpper: return (flags & kUpperUnpegged) ? fc : bc + height;
        case PartLower:
            // Between two sky ceilings Doom takes the other ceiling for its own, also here.
            if (!(flags & kLowerUnpegged)) return bf;
            return back && isSkyFlat(front.ceilingFlat) && isSkyFlat(back->ceilingFlat) ? bc : fc;
        case PartMiddle:
            if (!twoSided) return (flags & kLowerUnpegged) ? ff + height : fc;
            return (flags & kLowerUnpegged) ? std::max(ff, bf) + height : std::min(fc, bc);
    }
    return fc;
}

// The mapping of one part of the side `sideIndex` of linedef `line` (the side of sector `front`;
// `back` the sector across, or null): the texture runs along the side from the side's own start
// vertex (the line's start for the right side, its end for the left), one texel per unit, offset
// by the sidedef's x offset; rows run down from textureTop, offset by its y offset. -1 when the
// texture's size is unknown (the face keeps the plain placement) or there is no map to add to.
int32_t partMapping(const DoomLevel& level, const Placement* place, int line, bool leftSide,
                    Part part, const std::string& texture, const DoomSector& front,
                    const DoomSector* back) {
    if (!place || !place->out || texture.empty() || texture == "-") return -1;
    TextureSize size;
    if (!textureSizeFind(place->sizes, texture, size)) return -1;
    const DoomLineDef& l = level.lineDefs[size_t(line)];
    const DoomSideDef& side = level.sideDefs[size_t(leftSide ? l.leftSide : l.rightSide)];
    const DoomVertex& a = level.vertexes[size_t(leftSide ? l.endVertex : l.startVertex)];
    const DoomVertex& b = level.vertexes[size_t(leftSide ? l.startVertex : l.endVertex)];
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double length = std::hypot(dx, dy);
    if (!(length > 0.0)) return -1;
    const double ux = dx / length, uy = dy / length;
    const double top = textureTop(part, back != nullptr, l.lineFlags, front, back, size.height);
    const double s[4] = {ux, uy, 0.0, side.xOffset - (ux * a.x + uy * a.y)};
    const double t[4] = {0.0, 0.0, -1.0, top + side.yOffset};
    return mapAddMapping(*place->out, modelMapping(s, t, size.width, size.height));
}

// The flats lie on Doom's 64-unit grid from the origin, column x and row -y.
int32_t flatMapping(SectorMap& out) {
    const double s[4] = {1.0, 0.0, 0.0, 0.0};
    const double t[4] = {0.0, -1.0, 0.0, 0.0};
    return mapAddMapping(out, modelMapping(s, t, 64.0, 64.0));
}

// The first named texture of a side for a part: the same part, then the middle, the upper and
// the lower. Empty when it names none.
std::string namedOnSide(const DoomSideDef& side, Part part) {
    const std::string* same = part == PartUpper   ? &side.upperTexture
                              : part == PartLower ? &side.lowerTexture
                                                  : &side.middleTexture;
    for (const std::string* name : {same, &side.middleTexture, &side.upperTexture, &side.lowerTexture})
        if (!name->empty() && *name != "-") return *name;
    return std::string();
}

// The nearest named texture along the lines that meet line `line` at its vertices, ring by ring
// (at most kFillSearch lines looked at): sides facing `sector` first. Empty when none is found.
constexpr size_t kFillSearch = 64;

std::string nearestNamedAround(const DoomLevel& level, const std::vector<std::vector<int>>& vertexLines, int line,
                               int sector, Part part, int& from) {
    const size_t lines = level.lineDefs.size(), sides = level.sideDefs.size();
    std::vector<int> ring = {line}, next;
    std::vector<int> seen = {line};
    auto sideOf = [&](int32_t k) -> const DoomSideDef* {
        return k >= 0 && size_t(k) < sides ? &level.sideDefs[size_t(k)] : nullptr;
    };
    while (!ring.empty() && seen.size() < kFillSearch) {
        next.clear();
        for (int r : ring) {
            const DoomLineDef& a = level.lineDefs[size_t(r)];
            for (const int32_t v : {a.startVertex, a.endVertex}) {
                if (v < 0 || size_t(v) >= vertexLines.size()) continue;
                for (int k : vertexLines[size_t(v)]) {
                    if (k < 0 || size_t(k) >= lines || seen.size() >= kFillSearch) continue;
                    if (std::find(seen.begin(), seen.end(), k) != seen.end()) continue;
                    seen.push_back(k);
                    next.push_back(k);
                }
            }
        }
        // This ring's lines: a side facing the sector first, then any side.
        for (const bool facing : {true, false})
            for (int k : next) {
                const DoomLineDef& b = level.lineDefs[size_t(k)];
                for (const int32_t sk : {b.rightSide, b.leftSide}) {
                    const DoomSideDef* side = sideOf(sk);
                    if (!side || (facing && side->sector != sector)) continue;
                    std::string name = namedOnSide(*side, part);
                    if (!name.empty()) {
                        from = k;
                        return name;
                    }
                }
            }
        ring.swap(next);
    }
    return std::string();
}

// The texture a drawn part shows when its own is "-" (a hole in the source): the side's nearest
// named texture (middle, then the other part), else the other side's (the same part first), else
// that of the nearest line round it that names one, with a warning naming the line and side.
// Empty when none is found.
std::string fillMissing(const DoomLevel& level, const Placement* place, const DoomSideDef& side,
                        const DoomSideDef* other, Part part, int line, bool leftSide) {
    const char* partName = part == PartUpper ? "upper" : part == PartLower ? "lower" : "middle";
    std::vector<const std::string*> order = {&side.middleTexture, &side.lowerTexture, &side.upperTexture};
    if (part == PartLower) order[1] = &side.upperTexture, order[2] = &side.lowerTexture;
    if (part == PartMiddle) order[0] = &side.upperTexture, order[1] = &side.lowerTexture;
    if (other) {
        const std::string* same = part == PartUpper   ? &other->upperTexture
                                  : part == PartLower ? &other->lowerTexture
                                                      : &other->middleTexture;
        order.insert(order.end(), {same, &other->middleTexture, &other->upperTexture, &other->lowerTexture});
    }
    for (const std::string* name : order) {
        if (!name->empty() && *name != "-") {
            logPrint(-3, "LineDef[%i] %s side: drawn %s part has no texture; %s used.", line,
                     leftSide ? "left" : "right", partName, *name);
            return *name;
        }
    }
    int from = -1;
    const std::string near =
        place ? nearestNamedAround(level, place->vertexLines, line, side.sector, part, from) : std::string();
    if (!near.empty()) {
        logPrint(-3, "LineDef[%i] %s side: drawn %s part has no texture; %s of LineDef[%i] used.", line,
                 leftSide ? "left" : "right", partName, near, from);
        return near;
    }
    // Lines standing apart (a pit or pillar whose lines name nothing): a texture of the sector
    // the part faces, else of the one across, else of the nearest sector round them that has one.
    if (place) {
        const size_t sectors = place->sectorTexture.size();
        std::vector<int> queue;
        for (const int sector : {side.sector, other ? other->sector : -1})
            if (sector >= 0 && size_t(sector) < sectors && std::find(queue.begin(), queue.end(), sector) == queue.end())
                queue.push_back(sector);
        for (size_t k = 0; k < queue.size() && k < kFillSearch; ++k) {
            const int sector = queue[k];
            const std::string& name = place->sectorTexture[size_t(sector)];
            if (!name.empty()) {
                logPrint(-3, "LineDef[%i] %s side: drawn %s part has no texture; %s of sector %i used.", line,
                         leftSide ? "left" : "right", partName, name, sector);
                return name;
            }
            if (size_t(sector) >= place->sectorNeighbours.size()) continue;
            for (const int n : place->sectorNeighbours[size_t(sector)])
                if (queue.size() < kFillSearch && std::find(queue.begin(), queue.end(), n) == queue.end())
                    queue.push_back(n);
        }
    }
    logPrint(-3, "LineDef[%i] %s side: drawn part has no texture.", line, leftSide ? "left" : "right");
    return std::string();
}

// One segment of sector s from linedef i (whose left sector is `left`). Every part takes the
// sidedef of s's own side: the parts face s (the upper and lower parts stand on the neighbour's
// ceiling and floor brushes, whose sides face s). A part Doom does not draw from s (an upper where
// s's ceiling is not the higher one, a lower where its floor is not the lower one) is caulk; an
// upper between two sky ceilings is sky, as Doom shows it.
void addSegment(const DoomLevel& level, int s, int i, int left, WallGroup& group,
                const Placement* place) {
    const DoomLineDef& l = level.lineDefs[size_t(i)];
    GroupWall w;
    vertexAt(level, l.endVertex, w.startX, w.startY);
    vertexAt(level, l.startVertex, w.endX, w.endY);
    const bool leftSide = left == s && l.leftSide != -1;
    if (leftSide) {
        std::swap(w.startX, w.endX);
        std::swap(w.startY, w.endY);
    }
    const DoomSideDef& side = level.sideDefs[size_t(leftSide ? l.leftSide : l.rightSide)];
    const DoomSector& front = level.sectors[size_t(s)];
    const DoomSector* back = nullptr;
    if (l.leftSide != -1) {
        const int other = level.sideDefs[size_t(leftSide ? l.rightSide : l.leftSide)].sector;
        back = &level.sectors[size_t(other)];
    }
    // Surfaces A (main), B (middle) and C (lower) of the group.
    auto setPart = [&](GroupSurface& g, Part part, std::string name, bool drawn) {
        if (!drawn) name.clear();
        if (drawn && back && part == PartUpper && isSkyFlat(front.ceilingFlat) &&
            isSkyFlat(back->ceilingFlat)) {
            const std::string& sky = place ? place->sky : std::string("sky1");
            groupSetName(g, sky.data(), sky.size());
            g.flags = SurfaceSky;
            return;
        }
        if (drawn && (name.empty() || name == "-")) {
            const DoomSideDef* other =
                l.leftSide == -1 ? nullptr : &level.sideDefs[size_t(leftSide ? l.rightSide : l.leftSide)];
            name = fillMissing(level, place, side, other, part, i, leftSide);
        }
        groupSetName(g, name.data(), name.size());
        if (!name.empty()) g.mapping = partMapping(level, place, i, leftSide, part, name, front, back);
    };
    if (!back) {
        setPart(w.surface[0], PartMiddle, side.middleTexture, true);
        setPart(w.surface[1], PartUpper, side.upperTexture, false);
        setPart(w.surface[2], PartLower, side.lowerTexture, false);
    } else {
        setPart(w.surface[0], PartUpper, side.upperTexture, front.ceilingHeight > back->ceilingHeight);
        groupSetName(w.surface[1], side.middleTexture.data(), side.middleTexture.size());
        setPart(w.surface[2], PartLower, side.lowerTexture, front.floorHeight < back->floorHeight);
    }
    group.walls.push_back(std::move(w));
}

// Fills the group of sector s from the linedefs in `lines` (ascending indices).
void groupLines(const DoomLevel& level, const Counts& c, int s, const std::vector<int>* lines, WallGroup& group,
                const Placement* place = nullptr) {
    logPrint(2, "[[bridgeGroupWalls]]");
    groupClear(group);
    const int total = lines ? int(lines->size()) : c.lines;
    for (int n = 0; n < total; ++n) {
        const int i = lines ? (*lines)[size_t(n)] : n;
        int right = -1, left = -1;
        if (!lineSides(level, c, i, right, left, nullptr)) continue;
        if ((right != s && left != s) || right == left) continue;
        addSegment(level, s, i, left, group, place);
    }
    group.count = uint32_t(group.walls.size());
    logPrint(2, "sector[%i].numWalls = %i", s, group.count);
    for (uint32_t k = 0; k < group.count; ++k) {
        const GroupWall& w = group.walls[k];
        logPrint(2, ".wall[%i] = (%i, %i)-(%i, %i)", k, w.startX, w.startY, w.endX, w.endY);
    }
    logPrint(2, "//");
}

// A sector's floor or ceiling: its flat on the 64 grid, or the sky (the sky texture, flagged).
Plane flatPlane(SectorMap& out, const std::string& flat, int32_t height, const std::string& sky,
                int32_t flats) {
    Plane p;
    p.z = int32_t(height) * kHeight;
    p.slope = 0.0;
    p.sky = isSkyFlat(flat);
    if (p.sky) {
        p.surface.texture = mapAddName(out, sky);
        p.surface.flags = SurfaceSky;
    } else {
        p.surface.texture = mapAddName(out, "f_" + flat);
        p.surface.mapping = flats;
    }
    return p;
}

// The sector of the bridged map that holds the model point (x, y): the first whose walls cross a
// ray from it an odd number of times. -1 when none.
int sectorAt(const SectorMap& map, double x, double y) {
    for (int s = 0; s < map.numSectors; ++s) {
        const Sector& sector = map.sectors[size_t(s)];
        const int walls = int(map.walls.size());
        if (sector.wallPtr < 0 || sector.wallNum < 0 || sector.wallPtr + sector.wallNum > walls) continue;
        bool inside = false;
        for (int k = 0; k < sector.wallNum; ++k) {
            const Wall& a = map.walls[size_t(sector.wallPtr + k)];
            if (a.pt2 < 0 || a.pt2 >= walls) continue;
            const Wall& b = map.walls[size_t(a.pt2)];
            const double ay = a.y, by = b.y;
            if ((ay > y) == (by > y)) continue;
            const double cx = a.x + (y - ay) * (double(b.x) - a.x) / (by - ay);
            if (cx > x) inside = !inside;
        }
        if (inside) return s;
    }
    return -1;
}

// Quake spawnflags (both targets): ambush, and the skills and deathmatch a thing is kept out of.
constexpr int kQuakeAmbush = 1;
constexpr int kQuakeNotEasy = 256, kQuakeNotMedium = 512, kQuakeNotHard = 1024;
constexpr int kQuakeNotDeathmatch = 2048;
// Height above the floor of a light source's light (a lamp's or torch's flame).
constexpr int32_t kLampHeight = 48;

// The Quake spawnflags of a Doom thing's flags (Doom bits in every layout). A skill it is not in
// becomes that skill's not-flag; a thing kept out of single player is kept out of every skill,
// which in Quake leaves it to deathmatch only; one kept out of deathmatch gets Quake's
// not-in-deathmatch flag. Only a monster takes the ambush flag.
int thingSpawnflags(int32_t flags, int kind) {
    int out = 0;
    if (!(flags & ThingEasy)) out |= kQuakeNotEasy;
    if (!(flags & ThingMedium)) out |= kQuakeNotMedium;
    if (!(flags & ThingHard)) out |= kQuakeNotHard;
    if (flags & ThingNotSingle) out |= kQuakeNotEasy | kQuakeNotMedium | kQuakeNotHard;
    if (flags & ThingNotDeathmatch) out |= kQuakeNotDeathmatch;
    if ((flags & ThingAmbush) && kind == KindMonster) out |= kQuakeAmbush;
    return out;
}

// Model height of a thing standing `above` Doom units over the floor of sector s, kept inside
// the sector's open space: at least 24 units off the floor and ceiling when the room is 48 or
// more units high, in the middle of a lower one.
double heightInSector(const Sector& sector, double above) {
    const double floor = sector.floor.z, ceiling = sector.ceiling.z;  // model heights, downwards
    const double room = (floor - ceiling) / double(-kHeight);          // Doom units
    double up = above;
    if (room >= 2.0 * kStartHeight)
        up = std::clamp(up, double(kStartHeight), room - kStartHeight);
    else
        up = room / 2.0;
    return floor + up * kHeight;
}

}  // namespace}  // namespace

void bridgeGroupWalls(const DoomLevel& level, int sector, WallGroup& group) {
    const Counts c = countsOf(level);
    if (sector < 0 || sector >= c.sectors) {
        logPrint(2, "[[bridgeGroupWalls]]");
        groupClear(group);
        logPrint(2, "//");
        return;
    }
    groupLines(level, c, sector, nullptr, group);
}

void bridgeGetMasks(const DoomLevel& level, SectorMap& out, TextureSizes* sizes) {
    logPrint(2, "[[bridgeGetMasks]]");
    Placement place;
    place.out = &out;
    place.sizes = sizes;
    const Counts c = countsOf(level);
    for (int i = 0; i < c.lines; ++i) {
        const DoomLineDef& l = level.lineDefs[size_t(i)];
        int right = -1, left = -1;
        if (l.leftSide == -1 || !lineSides(level, c, i, right, left, nullptr)) continue;
        const DoomSideDef* sides[2] = {&level.sideDefs[size_t(l.rightSide)], &level.sideDefs[size_t(l.leftSide)]};
        const DoomSector* sectors[2] = {&level.sectors[size_t(right)], &level.sectors[size_t(left)]};
        auto named = [](const std::string& t) { return !t.empty() && t != "-"; };
        if (!named(sides[0]->middleTexture) && !named(sides[1]->middleTexture)) continue;
        logPrint(3, "lineDef[%i] converted to mask.", i);

        // The opening, in Doom's heights (up); a masked texture is drawn once down from its top
        // (Doom does not repeat it vertically), so the mask covers the part of the opening that
        // either side's texture reaches, when its size is known.
        const double openTop = std::min(sectors[0]->ceilingHeight, sectors[1]->ceilingHeight);
        const double openBottom = std::max(sectors[0]->floorHeight, sectors[1]->floorHeight);
        double top = openBottom, bottom = openTop;
        bool sized = false;
        Mask m;
        for (int k = 0; k < 2; ++k) {
            const std::string& name = sides[k]->middleTexture;
            if (!named(name)) continue;
            Surface& surface = k == 0 ? m.surface : m.back;
            surface.texture = mapAddName(out, "{" + name);
            surface.flags = SurfaceAlphaTest;
            surface.mapping = partMapping(level, &place, i, k == 1, PartMiddle, name, *sectors[k], sectors[1 - k]);
            TextureSize size;
            if (!textureSizeFind(sizes, name, size)) continue;
            const double textureTopAt =
                textureTop(PartMiddle, true, l.lineFlags, *sectors[k], sectors[1 - k], size.height) +
                sides[k]->yOffset;
            top = std::max(top, textureTopAt);
            bottom = std::min(bottom, textureTopAt - size.height);
            sized = true;
        }
        if (!sized) top = openTop, bottom = openBottom;
        top = std::min(top, openTop);
        bottom = std::max(bottom, openBottom);
        if (!(top > bottom)) continue;  // the texture lies outside the opening: nothing shows
        m.passable = (l.lineFlags & kImpassable) == 0;
        int32_t x = 0, y = 0;
        vertexAt(level, l.startVertex, x, y);
        m.x1 = x, m.y1 = y;
        vertexAt(level, l.endVertex, x, y);
        m.x2 = x, m.y2 = y;
        m.zTop = int32_t(std::lround(top * kHeight));
        m.zBottom = int32_t(std::lround(bottom * kHeight));
        out.masks.push_back(m);
    }
    out.numMasks = int32_t(out.masks.size());
    logPrint(2, "//");
}

std::string doomSkyTexture(const std::string& levelName) {
    std::string name = levelName;
    for (char& ch : name) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    // Doom: episode n shows SKYn; Doom II: levels 1 to 11 SKY1, 12 to 20 SKY2, from 21 SKY3.
    if (name.size() >= 4 && name[0] == 'e' && name[2] == 'm' && name[1] >= '1' && name[1] <= '4')
        return std::string("sky") + name[1];
    if (name.size() >= 5 && name.compare(0, 3, "map") == 0 &&
        std::isdigit(static_cast<unsigned char>(name[3])) && std::isdigit(static_cast<unsigned char>(name[4]))) {
        const int n = (name[3] - '0') * 10 + (name[4] - '0');
        return n >= 21 ? "sky3" : n >= 12 ? "sky2" : "sky1";
    }
    return "sky1";
}

void bridgeDoomThings(const DoomLevel& level, SectorMap& out) {
    const int things = std::max(0, std::min(int(level.numThings), int(level.things.size())));
    const int quake1 = gSettings.flags & FlagQuake1;
    // Doom puts player n at the last start n it reads; the earlier ones spawn "voodoo dolls".
    int lastStart[5] = {-1, -1, -1, -1, -1};
    for (int i = 0; i < things; ++i) {
        const int type = level.things[size_t(i)].type;
        if (type >= 1 && type <= 4) lastStart[type] = i;
    }
    int unclassed = 0;
    for (int i = 0; i < things; ++i) {
        const DoomThing& t = level.things[size_t(i)];
        ThingClass cls;
        if (!thingClass(std::to_string(int(t.type)), quake1, cls)) {
            ++unclassed;
            continue;
        }
        const char* name = cls.rule.classname.c_str();
        if (t.type >= 1 && t.type <= 4 && lastStart[t.type] != i) {
            logPrint(-3, "Thing[%i] is an earlier player %i start (a voodoo doll in Doom); left out, "
                         "thing %i is the start.",
                     i, int(t.type), lastStart[t.type]);
            continue;
        }
        const double x = double(t.x) * kPlan, y = -double(t.y) * kPlan;
        const int s = sectorAt(out, x, y);
        if (s < 0) {
            logPrint(-3, "Thing[%i] (%s at %i, %i) lies in no sector; left out.", i, name, int(t.x), int(t.y));
            continue;
        }
        const Sector& sector = out.sectors[size_t(s)];
        Entity e;
        e.x = x;
        e.y = y;
        if (cls.kind == KindStart) {
            // A start that is not in the open is put there after the clean-up (placeStartsInOpen).
            e.z = double(sector.floor.z) + (double(kStartHeight) + t.height) * kHeight;
        } else {
            const int32_t base = cls.kind == KindLight ? kLampHeight : kStartHeight;
            e.z = heightInSector(sector, double(base) + t.height);
        }
        e.angle = float(t.angle);
        e.classname = mapAddName(out, name);
        e.spawnflags = cls.spawnflags;
        if (cls.kind != KindStart && cls.kind != KindLight) e.spawnflags |= thingSpawnflags(t.flags, cls.kind);
        e.keys = cls.rule.keys;
        out.entities.push_back(std::move(e));
    }
    out.numEntities = int32_t(out.entities.size());
    if (things > 0) logPrint(0, "%i thing(s) without an entity class", unclassed);
}

void bridgeStuff(const DoomLevel& level, SectorMap& out, TextureSizes* sizes, const std::string& sky) {
    mapClear(out);
    listIndexOn(out.names);  // three names per wall: looked up by hash, not by a scan
    logPrint(2, "[[bridgeStuff]]");
    const Counts c = countsOf(level);
    if (c.vertexes == 0 || c.sectors == 0 || c.lines == 0 || c.sides == 0) {
        logPrint(2, "//");
        return;
    }
    logPrint(2, "numVertices: %i", c.vertexes);
    logPrint(2, " numSectors: %i", c.sectors);
    logPrint(2, "numLineDefs: %i", c.lines);
    logPrint(2, "numSideDefs: %i", c.sides);

    // The linedefs of each sector, found in one pass: gathering them by scanning every linedef
    // per sector would cost sectors x linedefs. Broken lines are reported once here.
    std::vector<std::vector<int>> lines(size_t(c.sectors));
    std::string why;
    for (int i = 0; i < c.lines; ++i) {
        int right = -1, left = -1;
        if (!lineSides(level, c, i, right, left, &why)) {
            if (!why.empty()) logPrint(-3, "LineDef[%i] %s; skipped.", i, why);
            continue;
        }
        if (right == left) continue;
        lines[size_t(right)].push_back(i);
        if (left >= 0) lines[size_t(left)].push_back(i);
    }

    Placement place;
    place.out = &out;
    place.sizes = sizes;
    place.sky = sky;
    place.vertexLines.resize(level.vertexes.size());
    for (size_t i = 0; i < level.lineDefs.size(); ++i)
        for (const int32_t v : {level.lineDefs[i].startVertex, level.lineDefs[i].endVertex})
            if (v >= 0 && size_t(v) < place.vertexLines.size()) place.vertexLines[size_t(v)].push_back(int(i));
    place.sectorTexture.resize(level.sectors.size());
    for (const DoomSideDef& side : level.sideDefs)
        if (side.sector >= 0 && size_t(side.sector) < place.sectorTexture.size() &&
            place.sectorTexture[size_t(side.sector)].empty())
            place.sectorTexture[size_t(side.sector)] = namedOnSide(side, PartMiddle);
    place.sectorNeighbours.resize(level.sectors.size());
    for (const DoomLineDef& l : level.lineDefs) {
        const int32_t sides = int32_t(level.sideDefs.size());
        if (l.rightSide < 0 || l.leftSide < 0 || l.rightSide >= sides || l.leftSide >= sides) continue;
        const int a = level.sideDefs[size_t(l.rightSide)].sector, b = level.sideDefs[size_t(l.leftSide)].sector;
        if (a == b || a < 0 || b < 0 || size_t(a) >= level.sectors.size() || size_t(b) >= level.sectors.size())
            continue;
        for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
            std::vector<int>& list = place.sectorNeighbours[size_t(from)];
            if (list.size() < kFillSearch && std::find(list.begin(), list.end(), to) == list.end()) list.push_back(to);
        }
    }
    const int32_t flats = flatMapping(out);
    WallGroup group;
    std::vector<int> modelSector(size_t(c.sectors), -1);  // Doom sector -> bridged sector
    for (int s = 0; s < c.sectors; ++s) {
        groupLines(level, c, s, &lines[size_t(s)], group, &place);
        if (group.count < 3) {
            logPrint(0, "Discarded sector[%i] had %i wall(s).", s, group.count);
            continue;
        }
        const int n = linkWalls(group);
        if (n == 0) {
            logPrint(-3, "Discarded sector[%i], wasn't closed.", s);
            continue;
        }
        if (!solveWalls(group, n)) {
            logPrint(-2, "Failed to solve sector[%i]", s);
            continue;
        }
        bridgeSectorWallSort(group);
        const DoomSector& src = level.sectors[size_t(s)];
        Sector sector;
        sector.ceiling = flatPlane(out, src.ceilingFlat, src.ceilingHeight, sky, flats);
        sector.floor = flatPlane(out, src.floorFlat, src.floorHeight, sky, flats);
        sector.light = float(std::clamp(int(src.light), 0, 255)) / 255.0f;
        sector.wallPtr = int16_t(out.walls.size());
        sector.wallNum = int16_t(group.count);
        modelSector[size_t(s)] = int(out.sectors.size());
        out.sectors.push_back(sector);
        out.numSectors = int32_t(out.sectors.size());
        appendGroupWalls(out, group, 0, 1, 2);
    }
    bridgeDoomSlopes(level, modelSector, out);
    bridgeGetMasks(level, out, sizes);
    groupClear(group);
    bridgeDoomThings(level, out);

    out.startX = out.startY = 0.0;
    out.mapVersion = level.format == 1 ? "Doom" : level.format == 2 ? "Hexen" : level.format == 3 ? "UDMF" : "";
    out.paletteName = "playpal";
    logPrint(2, "//");
}
