#include "sectors/doombridge.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "maps/doomlevel.h"
#include "sectors/doomslopes.h"
#include "sectors/doomspecials.h"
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
    // The level as it starts, when doors and lifts were moved to their open place for the world:
    // the movers' faces take its placement. moverOf gives each Doom sector's mover in out->movers.
    const DoomLevel* closed = nullptr;
    const std::vector<int>* moverOf = nullptr;
    std::vector<std::vector<int>> vertexLines;
    std::vector<std::string> sectorTexture;  // per sector, the first named texture of its sides
    std::vector<std::vector<int>> sectorNeighbours;  // per sector, the sectors across its lines
    // Per sector, once looked up: the named texture of the nearest line, for lines standing apart
    // from every named one (see fillMissing); and how many sectors were looked up, which bounds
    // the work a level of such lines can cause.
    mutable std::vector<std::string> nearestTexture;
    mutable std::vector<int> nearestLine;
    mutable size_t nearestLookups = 0;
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

// True for a texture named like a sky ("SKY1"): Quake I gives any face of such a name sky
// contents.
bool skyName(const std::string& name) {
    return name.size() >= 3 && std::tolower(static_cast<unsigned char>(name[0])) == 's' &&
           std::tolower(static_cast<unsigned char>(name[1])) == 'k' &&
           std::tolower(static_cast<unsigned char>(name[2])) == 'y';
}

// The nearest named texture along the lines that meet line `line` at its vertices, ring by ring
// (at most kFillSearch lines looked at): sides facing `sector` first; sky names passed over when
// `noSky`. Empty when none is found.
constexpr size_t kFillSearch = 64;

std::string nearestNamedAround(const DoomLevel& level, const std::vector<std::vector<int>>& vertexLines, int line,
                               int sector, Part part, bool noSky, int& from) {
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
                    if (!name.empty() && !(noSky && skyName(name))) {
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
// The first named texture (not a sky's) of the line whose middle lies nearest to that of `line`,
// once per sector (`sector`, the side's), for at most kNearestLookups sectors a level; `from` gets
// the line. Empty when no line names one.
constexpr size_t kNearestLookups = 256;

std::string nearestLineTexture(const DoomLevel& level, const Placement& place, int line, int sector, int& from) {
    if (place.nearestTexture.size() != place.sectorTexture.size()) {
        place.nearestTexture.assign(place.sectorTexture.size(), std::string());
        place.nearestLine.assign(place.sectorTexture.size(), -1);
    }
    std::string& known = place.nearestTexture[size_t(sector)];
    int& knownLine = place.nearestLine[size_t(sector)];
    from = knownLine;
    if (!known.empty() || place.nearestLookups >= kNearestLookups) return known;
    ++place.nearestLookups;
    const int32_t vertices = int32_t(level.vertexes.size()), sides = int32_t(level.sideDefs.size());
    auto middle = [&](const DoomLineDef& l, double& x, double& y) {
        if (l.startVertex < 0 || l.endVertex < 0 || l.startVertex >= vertices || l.endVertex >= vertices) return false;
        x = (double(level.vertexes[size_t(l.startVertex)].x) + level.vertexes[size_t(l.endVertex)].x) / 2.0;
        y = (double(level.vertexes[size_t(l.startVertex)].y) + level.vertexes[size_t(l.endVertex)].y) / 2.0;
        return true;
    };
    double x0 = 0.0, y0 = 0.0;
    if (line < 0 || size_t(line) >= level.lineDefs.size() || !middle(level.lineDefs[size_t(line)], x0, y0)) return known;
    double best = 0.0;
    for (size_t i = 0; i < level.lineDefs.size(); ++i) {
        const DoomLineDef& l = level.lineDefs[i];
        double x = 0.0, y = 0.0;
        if (int(i) == line || !middle(l, x, y)) continue;
        const double d = std::hypot(x - x0, y - y0);
        if (!known.empty() && d >= best) continue;
        for (const int32_t s : {l.rightSide, l.leftSide}) {
            if (s < 0 || s >= sides) continue;
            const std::string name = namedOnSide(level.sideDefs[size_t(s)], PartMiddle);
            if (name.empty() || skyName(name)) continue;
            known = name, best = d, knownLine = from = int(i);
            break;
        }
    }
    return known;
}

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
    // A sky texture (an upper under a sky ceiling often names one) is taken last: on a wall it
    // shows the sky's picture, and for Quake I its name would make a solid brush part sky.
    for (const std::string* name : order) {
        if (!name->empty() && *name != "-" && !skyName(*name)) {
            logPrint(-3, "LineDef[%i] %s side: drawn %s part has no texture; %s used.", line,
                     leftSide ? "left" : "right", partName, *name);
            return *name;
        }
    }
    int from = -1;
    const std::string near =
        place ? nearestNamedAround(level, place->vertexLines, line, side.sector, part, true, from) : std::string();
    if (!near.empty()) {
        logPrint(-3, "LineDef[%i] %s side: drawn %s part has no texture; %s of LineDef[%i] used.", line,
                 leftSide ? "left" : "right", partName, near, from);
        return near;
    }
    for (const std::string* name : order) {
        if (!name->empty() && *name != "-") {
            logPrint(-3, "LineDef[%i] %s side: drawn %s part has no texture; %s used.", line,
                     leftSide ? "left" : "right", partName, *name);
            return *name;
        }
    }
    const std::string nearSky =
        place ? nearestNamedAround(level, place->vertexLines, line, side.sector, part, false, from) : std::string();
    if (!nearSky.empty()) {
        logPrint(-3, "LineDef[%i] %s side: drawn %s part has no texture; %s of LineDef[%i] used.", line,
                 leftSide ? "left" : "right", partName, nearSky, from);
        return nearSky;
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
    // Still nothing (a pit none of whose lines or sectors round it names a texture): the named
    // texture of the line nearest to this one.
    if (place && side.sector >= 0 && size_t(side.sector) < place->sectorTexture.size()) {
        const std::string near = nearestLineTexture(level, *place, line, side.sector, from);
        if (!near.empty()) {
            logPrint(-3, "LineDef[%i] %s side: drawn %s part has no texture; %s of LineDef[%i] used.", line,
                     leftSide ? "left" : "right", partName, near, from);
            return near;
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
    // The mover across the line, when the part is one of its faces: a door shows the
    // neighbours' uppers, a lift their lowers. Such a part is named even where the open world
    // hides it (the mover copies the world's faces). Every part is placed as the level starts.
    int backSector = -1;
    if (l.leftSide != -1) backSector = level.sideDefs[size_t(leftSide ? l.rightSide : l.leftSide)].sector;
    const Mover* mover = nullptr;
    if (place && place->closed && place->moverOf && backSector >= 0 &&
        size_t(backSector) < place->moverOf->size()) {
        const int m = (*place->moverOf)[size_t(backSector)];
        if (m >= 0 && size_t(m) < place->out->movers.size()) mover = &place->out->movers[size_t(m)];
    }
    auto moverFace = [&](Part part) {
        if (!mover || part != (mover->floor ? PartLower : PartUpper)) return false;
        const DoomSector& f = place->closed->sectors[size_t(s)];
        const DoomSector& b = place->closed->sectors[size_t(backSector)];
        // A floor mover shows a face wherever its top (a rising floor's end) stands above f.
        return part == PartUpper ? f.ceilingHeight > b.ceilingHeight
                                 : double(f.floorHeight) * kHeight > double(mover->zTop);
    };
    // Surfaces A (main), B (middle) and C (lower) of the group.
    auto setPart = [&](GroupSurface& g, Part part, std::string name, bool drawn) {
        const bool faces = moverFace(part);
        drawn = drawn || faces;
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
        if (name.empty()) return;
        if (place && place->closed) {
            // Placed as the level starts: a door's tracks and the movers' faces as Doom draws
            // them before anything moves.
            const DoomSector& f = place->closed->sectors[size_t(s)];
            const DoomSector* b = back ? &place->closed->sectors[size_t(backSector)] : nullptr;
            g.mapping = partMapping(*place->closed, place, i, leftSide, part, name, f, b);
        } else {
            g.mapping = partMapping(level, place, i, leftSide, part, name, front, back);
        }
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

// The room a thing needs above its floor: a closed door lower than this holds it.
constexpr int32_t kThingRoom = 56;

// The things of bridgeDoomThings; `entityOf` (may be null) gets each thing's entity, -1 for none.
void doomThings(const DoomLevel& level, SectorMap& out, std::vector<int>* entityOf);

}  // namespace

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

void bridgeDoomThings(const DoomLevel& level, SectorMap& out) { doomThings(level, out, nullptr); }

namespace {

void doomThings(const DoomLevel& level, SectorMap& out, std::vector<int>* entityOf) {
    const int things = std::max(0, std::min(int(level.numThings), int(level.things.size())));
    const int quake1 = gSettings.flags & FlagQuake1;
    // Doom puts player n at the last start n it reads; the earlier ones spawn "voodoo dolls".
    int lastStart[5] = {-1, -1, -1, -1, -1};
    for (int i = 0; i < things; ++i) {
        const int type = level.things[size_t(i)].type;
        if (type >= 1 && type <= 4) lastStart[type] = i;
    }
    int unclassed = 0, inDoors = 0;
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
        // A door's closed brush fills its sector from its floor (the world is written with the
        // door open): an item or monster there would spawn inside it, where Quake removes the
        // item and sticks the monster. Starts, destinations and lights stay.
        if (sector.mover >= 0 && size_t(sector.mover) < out.movers.size() && cls.kind != KindStart &&
            cls.kind != KindLight && cls.rule.classname.compare(0, 5, "info_") != 0 &&
            cls.rule.classname.find("teleport") == std::string::npos) {
            const Mover& door = out.movers[size_t(sector.mover)];
            if (!door.floor && double(sector.floor.z) - door.zBottom < double(kThingRoom) * -kHeight) {
                logPrint(-3, "Thing[%i] (%s at %i, %i) stands inside a closed door; left out.", i, name, int(t.x),
                         int(t.y));
                ++inDoors;
                continue;
            }
        }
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
        if (entityOf) {
            entityOf->resize(size_t(things), -1);
            (*entityOf)[size_t(i)] = int(out.entities.size());
        }
        out.entities.push_back(std::move(e));
    }
    out.numEntities = int32_t(out.entities.size());
    if (things > 0) logPrint(0, "%i thing(s) without an entity class", unclassed);
    if (inDoors > 0) logPrint(0, "%i thing(s) inside closed doors left out", inDoors);
}

}  // namespace

namespace {

// ---- Doors, lifts, teleporters and exits ----
//
// A door is written open in the world (its ceiling at the lowest neighbouring ceiling less 4, as
// Doom opens it) with a func_door that fills the opening and rises out of it; a lift lowered
// (its floor at the lowest neighbouring floor) with a func_plat, or a func_door that moves down
// when lines away from it set it off. The lines that set them off become triggers and buttons,
// teleport lines trigger_teleport at the destination, exit lines the change of level.

// Plan units of the triggers along a line, and of a button in front of its switch face. A button
// stands 3 units out and moves 2 in when pressed (lip 1): in a switch alcove a few units deep it
// hides no more of the walls beside it than a diagonal's rounding makes it reach.
constexpr double kTriggerDepth = 16.0;
constexpr double kButtonDepth = 3.0;

// A door, lift or floor sector: its heights as the level starts and opened, and what sets it off.
// A floor special's floor moves once, up or down, from `closed` to `open` and stays there; the
// world keeps the lower of the two and the mover fills the space between them.
struct MoverPlan {
    bool lift = false;    // moves the floor (a lift or a floor special), else the ceiling
    bool floorSpecial = false;
    int sector = -1;      // Doom sector
    double closed = 0.0;  // the door's ceiling, the lift's floor, as the level starts
    double open = 0.0;    // the same opened: the door's ceiling up, the lift's floor down, a
                          // floor special's floor where it stops
    double bottom = 0.0;  // the door's bottom face (its ceiling, never below its floor)
    LineSpecial special;  // the first special that moves it: speed and wait
    SpecialKey key = KeyNone;
    bool named = false;   // lines away from it (or a key check) set it off through a target name
    std::string name;
    std::string keyName;  // Quake II: the trigger_key in front of a key door
    int32_t nameTag = 0;  // a stair step: named by its line's tag, as its first step
    int mover = -1;       // SectorMap::movers
};

struct SpecialPlan {
    bool hexen = false;
    std::vector<LineSpecial> lines;        // per line; action None when it stays static
    std::vector<std::vector<int>> claims;  // per line: the movers it sets off
    std::vector<int> moverOf;              // per Doom sector: index into movers, -1
    std::vector<MoverPlan> movers;
};

bool hexenSpecials(const DoomLevel& level) {
    if (level.format == 2) return true;
    if (level.format != 3) return false;
    const std::string& ns = level.udmfNamespace;
    return !(ns == "doom" || ns == "heretic" || ns == "strife");
}

// The sectors across the two-sided lines of sector s.
std::vector<int> neighbours(const DoomLevel& level, const Counts& c, const std::vector<int>& lines, int s) {
    std::vector<int> out;
    for (int i : lines) {
        int right = -1, left = -1;
        if (!lineSides(level, c, i, right, left, nullptr) || left < 0) continue;
        const int other = right == s ? left : right;
        if (other != s && std::find(out.begin(), out.end(), other) == out.end()) out.push_back(other);
    }
    return out;
}

// Where a floor special stops the floor of `sector`, by the Doom and Hexen rules; false when it
// finds no height to go to (no neighbour that qualifies).
bool floorEnd(const DoomLevel& level, const std::vector<int>& next, const DoomSector& sector,
              const LineSpecial& special, double& end) {
    const double own = sector.floorHeight;
    bool found = false;
    auto take = [&](double h, bool better) {
        if (!found || better) end = h;
        found = true;
    };
    switch (special.floor) {
        case FloorLowest:
            end = own, found = true;
            for (int o : next) end = std::min(end, double(level.sectors[size_t(o)].floorHeight));
            break;
        case FloorHighest:
            for (int o : next) {
                const double h = level.sectors[size_t(o)].floorHeight;
                take(h, h > end);
            }
            // Doom's turbo lower stops 8 above it, unless the floor is there already.
            if (found && end != own) end += special.amount;
            break;
        case FloorLowestCeiling:
            for (int o : next) {
                const double h = level.sectors[size_t(o)].ceilingHeight;
                take(h, h < end);
            }
            break;
        case FloorNextHigher:
            for (int o : next) {
                const double h = level.sectors[size_t(o)].floorHeight;
                if (h > own) take(h, h < end);
            }
            break;
        case FloorNextLower:
            for (int o : next) {
                const double h = level.sectors[size_t(o)].floorHeight;
                if (h < own) take(h, h > end);
            }
            break;
        case FloorBy: end = own + special.amount, found = true; break;
    }
    // A floor never rises through its own ceiling (Doom's raise to the lowest ceiling stops there)
    // nor leaves Doom's height range (a UDMF argument may be any number).
    if (found) end = std::clamp(std::min(end, double(sector.ceilingHeight)), -32768.0, 32767.0);
    return found;
}

// The mover of sector t set off by `special`, or -1 when nothing would move (no neighbour, a
// door already open, a lift already at the bottom, a floor already where it would stop).
int planMover(const DoomLevel& level, const Counts& c, const std::vector<std::vector<int>>& lines, int t,
              const LineSpecial& special, SpecialPlan& plan) {
    const std::vector<int> next = neighbours(level, c, lines[size_t(t)], t);
    const DoomSector& sector = level.sectors[size_t(t)];
    MoverPlan m;
    m.lift = special.action == ActionLift || special.action == ActionFloor;
    m.floorSpecial = special.action == ActionFloor;
    m.sector = t;
    m.special = special;
    if (m.floorSpecial) {
        double end = 0.0;
        // A floor that starts above its own ceiling (a closed switch box) stays as it is: Doom
        // draws the walls round it over the space its mover would fill.
        if (sector.floorHeight > sector.ceilingHeight) return -1;
        if (!floorEnd(level, next, sector, special, end)) return -1;
        m.closed = sector.floorHeight;
        m.open = end;
        if (m.open == m.closed) return -1;
    } else if (m.lift) {
        // Doom lowers a lift to the lowest floor around it, its own counted.
        double lowest = sector.floorHeight;
        for (int o : next) lowest = std::min(lowest, double(level.sectors[size_t(o)].floorHeight));
        m.closed = sector.floorHeight;
        m.open = lowest;
        if (!(m.open < m.closed)) return -1;
    } else {
        if (next.empty()) return -1;
        double lowest = level.sectors[size_t(next[0])].ceilingHeight;
        for (int o : next) lowest = std::min(lowest, double(level.sectors[size_t(o)].ceilingHeight));
        m.closed = sector.ceilingHeight;
        m.open = lowest - 4.0;
        m.bottom = std::max(double(sector.ceilingHeight), double(sector.floorHeight));
        if (!(m.open > m.bottom)) return -1;
    }
    plan.movers.push_back(m);
    return int(plan.movers.size()) - 1;
}

// Case-insensitive equality of two flat names.
bool sameFlat(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(a[k])) != std::tolower(static_cast<unsigned char>(b[k])))
            return false;
    return true;
}

// The steps of stairs line i, as Doom builds them: each tagged sector not moving yet (in sector
// order, the search going on after the last step found) rises by one step; from it, the first
// two-sided line (in line order) whose front is the step and whose back has the same floor flat
// leads to the next step, one step higher than the last, and every such line passed over adds a
// step height even when the sector behind it moves already. `allLines` holds each sector's lines,
// lines inside one sector among them.
void planStairs(const DoomLevel& level, const Counts& c, const std::vector<std::vector<int>>& allLines, int i,
                const LineSpecial& special, const std::vector<int>& tagged, SpecialPlan& plan,
                std::vector<char>& moving) {
    constexpr int16_t kTwoSided = 0x04;
    auto step = [&](int s, double height) {
        moving[size_t(s)] = 1;
        const DoomSector& sector = level.sectors[size_t(s)];
        MoverPlan m;
        m.lift = m.floorSpecial = true;
        m.sector = s;
        m.special = special;
        m.closed = sector.floorHeight;
        m.open = std::clamp(std::min(height, double(sector.ceilingHeight)), -32768.0, 32767.0);
        if (sector.floorHeight > sector.ceilingHeight) return;  // a closed box: left as it is
        m.named = true;
        m.nameTag = special.tag;
        if (m.open == m.closed) return;
        plan.movers.push_back(m);
        plan.moverOf[size_t(s)] = int(plan.movers.size()) - 1;
        plan.claims[size_t(i)].push_back(int(plan.movers.size()) - 1);
    };
    int secnum = -1;
    for (;;) {
        const auto next = std::upper_bound(tagged.begin(), tagged.end(), secnum);
        if (next == tagged.end()) break;
        secnum = *next;
        if (moving[size_t(secnum)] || plan.moverOf[size_t(secnum)] >= 0) continue;
        double height = level.sectors[size_t(secnum)].floorHeight + double(special.amount);
        step(secnum, height);
        const std::string texture = level.sectors[size_t(secnum)].floorFlat;
        for (bool found = true; found;) {
            found = false;
            for (int k : allLines[size_t(secnum)]) {
                int right = -1, left = -1;
                if (!(level.lineDefs[size_t(k)].lineFlags & kTwoSided) || !lineSides(level, c, k, right, left, nullptr) ||
                    left < 0 || right != secnum || !sameFlat(level.sectors[size_t(left)].floorFlat, texture))
                    continue;
                height += special.amount;
                if (moving[size_t(left)] || plan.moverOf[size_t(left)] >= 0) continue;
                secnum = left;
                step(secnum, height);
                found = true;
                break;
            }
        }
    }
}

void planSpecials(const DoomLevel& level, const Counts& c, const std::vector<std::vector<int>>& lines,
                  SpecialPlan& plan) {
    plan.hexen = hexenSpecials(level);
    plan.lines.assign(size_t(c.lines), LineSpecial{});
    plan.claims.assign(size_t(c.lines), {});
    plan.moverOf.assign(size_t(c.sectors), -1);
    // Per sector, the kinds (1 lift, 2 door) a special found nothing to move in.
    std::vector<char> inert(size_t(c.sectors), 0);
    std::map<int32_t, std::vector<int>> tagged;
    for (int s = 0; s < c.sectors; ++s)
        if (level.sectors[size_t(s)].tag != 0) tagged[level.sectors[size_t(s)].tag].push_back(s);
    std::vector<std::vector<int>> allLines;  // per sector, in line order, lines inside it too
    std::vector<char> moving(size_t(c.sectors), 0);
    for (int i = 0; i < c.lines; ++i) {
        int right = -1, left = -1;
        if (!lineSides(level, c, i, right, left, nullptr)) continue;
        LineSpecial special;
        if (!lineSpecial(level.lineDefs[size_t(i)], plan.hexen, special)) continue;
        // A line inside one sector (both sides in it) draws no wall but is crossed and used as
        // any other; only a manual door there would open the room the player stands in.
        if (right == left && special.activation == ActivateManual) continue;
        if (special.action == ActionStairs) {
            plan.lines[size_t(i)] = special;
            if (allLines.empty()) {
                allLines.resize(size_t(c.sectors));
                for (int k = 0; k < c.lines; ++k) {
                    int r = -1, l = -1;
                    if (!lineSides(level, c, k, r, l, nullptr)) continue;
                    allLines[size_t(r)].push_back(k);
                    if (l >= 0 && l != r) allLines[size_t(l)].push_back(k);
                }
            }
            if (auto it = tagged.find(special.tag); it != tagged.end())
                planStairs(level, c, allLines, i, special, it->second, plan, moving);
            continue;
        }
        plan.lines[size_t(i)] = special;
        if (special.action != ActionDoor && special.action != ActionLift && special.action != ActionFloor) continue;
        std::vector<int> targets;
        if (special.activation == ActivateManual) {
            if (left >= 0) targets.push_back(left);  // Doom opens the sector behind the line
        } else if (auto it = tagged.find(special.tag); it != tagged.end()) {
            targets = it->second;
        }
        for (int t : targets) {
            int m = plan.moverOf[size_t(t)];
            const char kind = special.action == ActionLift ? 1 : special.action == ActionFloor ? 4 : 2;
            if (m < 0 && !(inert[size_t(t)] & kind)) {
                m = planMover(level, c, lines, t, special, plan);
                if (m < 0) inert[size_t(t)] = char(inert[size_t(t)] | kind);
                plan.moverOf[size_t(t)] = m;
            }
            if (m < 0) continue;
            MoverPlan& mover = plan.movers[size_t(m)];
            const SpecialAction moves = mover.floorSpecial ? ActionFloor : mover.lift ? ActionLift : ActionDoor;
            if (moves != special.action) continue;
            plan.claims[size_t(i)].push_back(m);
            // A lift set off from its own edge is a func_plat, which the player sets off by
            // stepping on it; any other line reaches a mover through its name.
            const bool own = right == t || left == t;
            if (special.activation != ActivateManual && !(mover.lift && !mover.floorSpecial && own))
                mover.named = true;
            // A key line (a key door or a key switch) locks the door it opens.
            if (special.key != KeyNone) mover.key = special.key;
        }
    }
}

// The name of the level after `name` (lower case): Doom's episodes in order, the secret exits to
// the secret levels (ExM9, MAP31 and MAP32) and back, the last level of an episode to the next
// episode's first, MAP30 to MAP01; Hexen's Teleport_NewMap to MAPnn. Empty for other names.
std::string nextLevelName(const std::string& levelName, bool secret, int32_t newMap) {
    std::string name = levelName;
    for (char& ch : name) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    auto mapName = [](int n) { return std::string("map") + char('0' + n / 10) + char('0' + n % 10); };
    if (newMap > 0) return mapName(std::min(newMap, 99));
    if (name.size() == 4 && name[0] == 'e' && name[2] == 'm' && name[1] >= '1' && name[1] <= '9' &&
        name[3] >= '1' && name[3] <= '9') {
        const int e = name[1] - '0', m = name[3] - '0';
        static const int kAfterSecret[5] = {0, 4, 6, 7, 3};
        int ne = e, nm = m + 1;
        if (secret) nm = 9;
        else if (m == 9) nm = e <= 4 ? kAfterSecret[e] : 1;
        else if (m == 8) ne = e >= 4 ? 1 : e + 1, nm = 1;
        return logFormat("e%im%i", ne, nm);
    }
    if (name.size() == 5 && name.compare(0, 3, "map") == 0 && std::isdigit(static_cast<unsigned char>(name[3])) &&
        std::isdigit(static_cast<unsigned char>(name[4]))) {
        const int n = (name[3] - '0') * 10 + (name[4] - '0');
        int next = n + 1;
        if (secret && n == 15) next = 31;
        else if (secret && n == 31) next = 32;
        else if (n == 31 || n == 32) next = 16;
        else if (n >= 30) next = 1;
        return mapName(next);
    }
    return std::string();
}

// Output heights and speeds: Doom units times the map's height scale.
std::string heightKey(double doomUnits) {
    return numberForm(std::round(doomUnits * gSettings.mapScale.y * 1000.0) / 1000.0);
}

int addEntity(SectorMap& out, const char* classname, bool brushes, std::vector<EntityKey> keys) {
    Entity e;
    e.brushes = brushes;
    e.classname = mapAddName(out, classname);
    e.keys = std::move(keys);
    out.entities.push_back(std::move(e));
    out.numEntities = int32_t(out.entities.size());
    return out.numEntities - 1;
}

// The movers' entities and records, before the sectors are bridged (their faces look them up).
void addMovers(const DoomLevel& level, SpecialPlan& plan, SectorMap& out, const std::string& sky,
               int32_t flats) {
    const bool quake1 = (gSettings.flags & FlagQuake1) != 0;
    for (size_t k = 0; k < plan.movers.size(); ++k) {
        MoverPlan& m = plan.movers[k];
        const DoomSector& sector = level.sectors[size_t(m.sector)];
        const bool keyed = m.key != KeyNone;
        if (keyed && !quake1) m.named = true;  // opened by its trigger_key
        if (m.named) {
            m.name = sector.tag != 0 ? logFormat("t%i", int(sector.tag)) : logFormat("s%i", m.sector);
            if (m.nameTag != 0) m.name = logFormat("t%i", int(m.nameTag));
            if (keyed && !quake1) m.name = logFormat("s%i", m.sector);
        }
        // Quake I links touching func_doors into one that moves together, and a chain that
        // meets a door linked already stops the game ("cross connected doors"): its doors are
        // written unlinked (spawnflag 4), and as an unlinked door spawns no trigger field of its
        // own, a door opened by touch gets a name and a trigger on its lines instead.
        if (quake1 && !m.lift && !keyed && !m.named) {
            m.named = true;
            m.name = logFormat("s%i", m.sector);
        }
        std::vector<EntityKey> keys;
        const char* classname = "func_door";
        const double travel = m.lift ? std::abs(m.closed - m.open) : m.open - m.bottom;
        if (m.lift && !m.named && !m.floorSpecial) {
            classname = "func_plat";
            keys = {{"height", heightKey(travel)}, {"speed", heightKey(m.special.speed)}};
        } else {
            // Quake takes a key when it opens its door: a key door stays open. Both games read a
            // lip of 0 as unset (8 units short of the full move): -1 moves the whole height and
            // one unit on, into the solid beyond.
            const double wait = keyed ? -1.0 : m.special.wait;
            keys = {{"angle", m.lift ? "-2" : "-1"},
                    {"speed", heightKey(m.special.speed)},
                    {"wait", numberForm(wait < 0.0 ? -1.0 : std::round(wait * 1000.0) / 1000.0)},
                    {"lip", "-1"}};
        }
        if (m.named) keys.push_back({"targetname", m.name});
        const int e = addEntity(out, classname, true, std::move(keys));
        // Quake I's key doors: gold (8) for the yellow and red keys, silver (16) for the blue.
        if (keyed && quake1) out.entities[size_t(e)].spawnflags = m.key == KeyBlue ? 16 : 8;
        // A rising floor's brush stands where the floor stops, lit there; the door starts moved
        // down by its height (start open, 1 in both games) and rises back when set off.
        if (m.floorSpecial && m.open > m.closed) out.entities[size_t(e)].spawnflags |= 1;
        if (quake1 && std::string(classname) == "func_door") out.entities[size_t(e)].spawnflags |= 4;
        Mover mover;
        mover.entity = e;
        mover.floor = m.lift;
        if (m.lift) {
            mover.zTop = int32_t(std::lround(std::max(m.closed, m.open) * kHeight));
            mover.zBottom = int32_t(std::lround(std::min(m.closed, m.open) * kHeight));
            mover.top = mover.bottom = flatPlane(out, sector.floorFlat, sector.floorHeight, sky, flats).surface;
        } else {
            mover.zTop = int32_t(std::lround(m.open * kHeight));
            mover.zBottom = int32_t(std::lround(m.bottom * kHeight));
            mover.top = mover.bottom = flatPlane(out, sector.ceilingFlat, sector.ceilingHeight, sky, flats).surface;
        }
        m.mover = int(out.movers.size());
        out.movers.push_back(mover);
        plan.moverOf[size_t(m.sector)] = int(k);
    }
    // moverOf now names out.movers entries (a plan's index is its mover's).
}

// Quake takes the key away at the door it opens (Quake I from the player's items, Quake II one
// from the inventory), where Doom keeps it for every door of its colour. Each key thing is
// written once more for every further door of its colour: in Quake II the player picks all the
// copies up at once, in Quake I one each time it holds none (the others stay in place).
void addKeyCopies(const DoomLevel& level, const SpecialPlan& plan, const std::vector<int>& entityOf,
                  SectorMap& out) {
    int doors[4] = {0, 0, 0, 0};
    for (const MoverPlan& m : plan.movers) ++doors[m.key];
    int added = 0;
    for (size_t k = 0; k < entityOf.size() && k < level.things.size(); ++k) {
        if (entityOf[k] < 0) continue;
        SpecialKey key = KeyNone;
        switch (level.things[k].type) {
            case 5: case 40: key = KeyBlue; break;
            case 6: case 39: key = KeyYellow; break;
            case 13: case 38: key = KeyRed; break;
            default: continue;
        }
        const Entity copy = out.entities[size_t(entityOf[k])];
        for (int n = 1; n < doors[key]; ++n, ++added) out.entities.push_back(copy);
    }
    out.numEntities = int32_t(out.entities.size());
    if (added > 0) logPrint(1, "%i key copies for the further doors of their colour", added);
}

// The level with every door open, every lift down and every moving floor at its lower place.
DoomLevel openedLevel(const DoomLevel& level, const SpecialPlan& plan) {
    DoomLevel open = level;
    for (const MoverPlan& m : plan.movers) {
        DoomSector& s = open.sectors[size_t(m.sector)];
        if (m.lift) s.floorHeight = int32_t(std::min(m.closed, m.open));
        else s.ceilingHeight = int32_t(m.open);
    }
    return open;
}

bool isSwitchTexture(const std::string& name) {
    return name.size() > 3 && (name.compare(0, 3, "sw1") == 0 || name.compare(0, 3, "sw2") == 0);
}

// Where the slab of a line's trigger lies.
enum SlabPlace { SlabAcross, SlabFront };

// Appends a slab for linedef i to entity e: across the line (half on each side) or in front of
// its right side, `depth` Doom units deep, between the Doom heights bottom and top. `face` is the
// surface of its front face (in front of the right side).
void addLineSlab(const DoomLevel& level, int i, int e, SlabPlace where, double depth, double bottom, double top,
                 const Surface& face, SectorMap& out) {
    const DoomLineDef& l = level.lineDefs[size_t(i)];
    int32_t ax = 0, ay = 0, bx = 0, by = 0;
    vertexAt(level, l.startVertex, ax, ay);
    vertexAt(level, l.endVertex, bx, by);
    const double dx = double(bx) - ax, dy = double(by) - ay, length = std::hypot(dx, dy);
    if (!(length > 0.0) || !(top > bottom)) return;
    Mask m;
    const double t = depth * kPlan;
    m.thickness = t;
    m.entity = e;
    m.zTop = int32_t(std::lround(top * kHeight));
    m.zBottom = int32_t(std::lround(bottom * kHeight));
    if (where == SlabFront) {
        // Run backwards, the slab reaches to the right side; its far face is the front.
        m.x1 = bx, m.y1 = by, m.x2 = ax, m.y2 = ay;
        m.back = face;
    } else {
        // Moved half the depth to the right side, the slab reaches as far to the left.
        const double ox = -dy / length * t / 2.0, oy = dx / length * t / 2.0;
        m.x1 = ax + ox, m.y1 = ay + oy, m.x2 = bx + ox, m.y2 = by + oy;
    }
    out.masks.push_back(m);
    out.numMasks = int32_t(out.masks.size());
}

// A point 8 units in front of the middle of linedef i (on its right side, inside the sector
// there rather than on the wall, whose slab lies outside), in model units, `above` Doom units
// over the Doom height `floor`.
void lineMidpoint(const DoomLevel& level, int i, double floor, double above, double& x, double& y, double& z) {
    const DoomLineDef& l = level.lineDefs[size_t(i)];
    int32_t ax = 0, ay = 0, bx = 0, by = 0;
    vertexAt(level, l.startVertex, ax, ay);
    vertexAt(level, l.endVertex, bx, by);
    const double dx = double(bx) - ax, dy = double(by) - ay, length = std::hypot(dx, dy);
    const double in = length > 0.0 ? std::min(8.0 * kPlan, length / 2.0) / length : 0.0;
    x = (double(ax) + bx) / 2.0 - dy * in;
    y = (double(ay) + by) / 2.0 + dx * in;
    z = (floor + above) * kHeight;
}

// The part of a switch line's front the button covers (Doom heights) and its surface; false when
// the line shows no wall there (a switch in the open), which then gets a trigger instead.
bool switchFace(const DoomLevel& level, const Placement& place, int i, double& bottom, double& top,
                Surface& face) {
    const DoomLineDef& l = level.lineDefs[size_t(i)];
    const DoomSideDef& side = level.sideDefs[size_t(l.rightSide)];
    const DoomSector& f = level.sectors[size_t(side.sector)];
    const DoomSector* b = l.leftSide == -1 ? nullptr : &level.sectors[size_t(level.sideDefs[size_t(l.leftSide)].sector)];
    Part part = PartMiddle;
    const std::string* name = &side.middleTexture;
    if (!b) {
        bottom = f.floorHeight, top = f.ceilingHeight;
    } else if (f.floorHeight < b->floorHeight &&
               (isSwitchTexture(side.lowerTexture) || !(f.ceilingHeight > b->ceilingHeight))) {
        bottom = f.floorHeight, top = b->floorHeight, part = PartLower, name = &side.lowerTexture;
    } else if (f.ceilingHeight > b->ceilingHeight) {
        bottom = b->ceilingHeight, top = f.ceilingHeight, part = PartUpper, name = &side.upperTexture;
    } else {
        return false;
    }
    if (!(top > bottom)) return false;
    face = Surface{};
    if (!name->empty() && *name != "-") {
        face.texture = mapAddName(*place.out, *name);
        face.mapping = partMapping(level, &place, i, false, part, *name, f, b);
    }
    return true;
}

// The opening of linedef i (Doom heights): between the higher floor and the lower ceiling of
// its two sides; the front sector's whole height for a one-sided line or a closed opening.
void lineOpening(const DoomLevel& level, int i, double& bottom, double& top) {
    const DoomLineDef& l = level.lineDefs[size_t(i)];
    const DoomSector& f = level.sectors[size_t(level.sideDefs[size_t(l.rightSide)].sector)];
    bottom = f.floorHeight, top = f.ceilingHeight;
    if (l.leftSide == -1) return;
    const DoomSector& b = level.sectors[size_t(level.sideDefs[size_t(l.leftSide)].sector)];
    const double ob = std::max(f.floorHeight, b.floorHeight), ot = std::min(f.ceilingHeight, b.ceilingHeight);
    if (ot > ob) bottom = ob, top = ot;
}

// The teleport destination (a thing of type 14) of a special: Hexen's by its tid, else the first
// in the lowest-numbered sector with the tag, as Doom searches. -1 when there is none.
int teleportDestination(const DoomLevel& level, const SectorMap& out, const std::vector<int>& bridgedToDoom,
                        const LineSpecial& special, const std::vector<int>& entityOf) {
    const int things = int(entityOf.size());
    if (special.tid != 0) {
        for (int k = 0; k < things; ++k)
            if (level.things[size_t(k)].tid == special.tid && level.things[size_t(k)].type == 14 &&
                entityOf[size_t(k)] >= 0)
                return k;
        return -1;
    }
    int best = -1, bestSector = 0;
    for (int k = 0; k < things; ++k) {
        const DoomThing& t = level.things[size_t(k)];
        if (t.type != 14 || entityOf[size_t(k)] < 0) continue;
        const int s = sectorAt(out, t.x * kPlan, -t.y * kPlan);
        if (s < 0 || size_t(s) >= bridgedToDoom.size()) continue;
        const int doom = bridgedToDoom[size_t(s)];
        if (doom < 0 || level.sectors[size_t(doom)].tag != special.tag) continue;
        if (best < 0 || doom < bestSector) best = k, bestSector = doom;
    }
    return best;
}

// Quake II's base game has no trigger_teleport: its teleporter is the point entity
// misc_teleporter, a solid pad 64 units wide and 8 high under its origin (which stands 24 above
// the floor) that teleports a player touching the 16-unit box 8 to 24 units above the origin,
// that is one whose centre comes within 24 units of it.
constexpr double kPadReach = 24.0;
constexpr double kSmallPad = 128.0;  // a sector this small in plan gets one pad at its centre

struct TeleportPads {
    std::vector<std::array<double, 4>> bounds;  // per Doom sector: plan box (x1, y1, x2, y2)
    // Per Doom sector: the teleport lines into it all lead to one place (Doom tag and tid), -1 not
    // yet seen, 0 mixed.
    std::vector<int> one;
    std::vector<std::pair<int32_t, int32_t>> to;
    std::vector<std::pair<std::string, std::pair<double, double>>> placed;  // target, model plan point
};

// The misc_teleporters of teleport line i, whose player comes from the sector `from` and crosses
// into `behind`: one at the centre of a small sector behind it whose teleport lines all lead to
// one place (a teleport pad), 24 above its floor; else a row on the line, at most 2 x kPadReach
// apart, 24 above the floor in front, so that a player crossing the line touches one. Points
// placed already for the same destination are not repeated. False when the line has no sector
// behind it.
bool addTeleporters(const DoomLevel& level, const Counts& c, const std::vector<LineSpecial>& specials, int i,
                    int from, int behind, const std::string& target, const std::vector<int>& bridgedToDoom,
                    TeleportPads& pads, SectorMap& out) {
    if (behind < 0) return false;
    if (pads.bounds.empty()) {
        pads.bounds.assign(size_t(c.sectors), {1e300, 1e300, -1e300, -1e300});
        pads.one.assign(size_t(c.sectors), -1);
        pads.to.assign(size_t(c.sectors), {0, 0});
        for (int k = 0; k < c.lines; ++k) {
            int right = -1, left = -1;
            if (!lineSides(level, c, k, right, left, nullptr)) continue;
            const DoomLineDef& l = level.lineDefs[size_t(k)];
            const LineSpecial& sp = specials[size_t(k)];
            if (sp.action == ActionTeleport && left >= 0) {
                const std::pair<int32_t, int32_t> to{sp.tag, sp.tid};
                int& one = pads.one[size_t(left)];
                if (one < 0) one = 1, pads.to[size_t(left)] = to;
                else if (pads.to[size_t(left)] != to) one = 0;
            }
            for (const int s : {right, left}) {
                if (s < 0) continue;
                std::array<double, 4>& b = pads.bounds[size_t(s)];
                for (const int32_t v : {l.startVertex, l.endVertex}) {
                    const DoomVertex& p = level.vertexes[size_t(v)];
                    b[0] = std::min(b[0], double(p.x)), b[1] = std::min(b[1], double(p.y));
                    b[2] = std::max(b[2], double(p.x)), b[3] = std::max(b[3], double(p.y));
                }
            }
        }
    }
    auto insideBehind = [&](double x, double y) {
        const int s = sectorAt(out, x, y);
        return s >= 0 && size_t(s) < bridgedToDoom.size() && bridgedToDoom[size_t(s)] == behind;
    };
    std::vector<std::pair<double, double>> points;  // model plan units
    const std::array<double, 4>& b = pads.bounds[size_t(behind)];
    const double cx = (b[0] + b[2]) / 2.0 * kPlan, cy = -(b[1] + b[3]) / 2.0 * kPlan;
    double floor = level.sectors[size_t(from)].floorHeight;
    if (b[2] - b[0] <= kSmallPad && b[3] - b[1] <= kSmallPad && pads.one[size_t(behind)] == 1 &&
        insideBehind(cx, cy)) {
        points.push_back({cx, cy});
        floor = level.sectors[size_t(behind)].floorHeight;
    } else {
        const DoomLineDef& l = level.lineDefs[size_t(i)];
        int32_t ax = 0, ay = 0, bx = 0, by = 0;
        vertexAt(level, l.startVertex, ax, ay);
        vertexAt(level, l.endVertex, bx, by);
        const double dx = double(bx) - ax, dy = double(by) - ay, length = std::hypot(dx, dy);
        if (!(length > 0.0)) return false;
        const int count = int(std::clamp(std::ceil(length / (2.0 * kPadReach * kPlan)), 1.0, 256.0));
        for (int k = 0; k < count; ++k) {
            const double t = (k + 0.5) / count;
            points.push_back({ax + dx * t, ay + dy * t});
        }
    }
    const double z = (floor + kStartHeight) * kHeight;
    for (const auto& [x, y] : points) {
        bool near = false;
        for (const auto& [name, at] : pads.placed)
            near |= name == target && std::hypot(at.first - x, at.second - y) < kPadReach * kPlan;
        if (near) continue;
        pads.placed.push_back({target, {x, y}});
        const int e = addEntity(out, "misc_teleporter", false, {{"target", target}});
        out.entities[size_t(e)].x = x, out.entities[size_t(e)].y = y, out.entities[size_t(e)].z = z;
    }
    return true;
}

// The triggers, buttons, teleporters and exits of the lines, after the sectors and things are
// bridged (`level` is the opened level); logs how many line specials stay static.
void addLineEntities(const DoomLevel& level, const Counts& c, const SpecialPlan& plan, const Placement& place,
                     const std::vector<int>& bridgedToDoom, const std::vector<int>& entityOf,
                     const std::string& levelName, SectorMap& out) {
    const bool quake1 = (gSettings.flags & FlagQuake1) != 0;
    int left = 0;
    // Point entities that only relay (trigger_key, target_changelevel) stand at the player
    // start, which lies inside the level; the line they belong to may face a closed sector.
    bool haveStart = false;
    double startAt[3] = {0.0, 0.0, 0.0};  // copied: adding entities moves the vector
    for (const Entity& e : out.entities)
        if (const char* n = mapName(out, e.classname); n && std::string(n) == "info_player_start")
            haveStart = true, startAt[0] = e.x, startAt[1] = e.y, startAt[2] = e.z;
    auto placeRelay = [&](int e, int line, double floor) {
        Entity& relay = out.entities[size_t(e)];
        if (haveStart) relay.x = startAt[0], relay.y = startAt[1], relay.z = startAt[2];
        else lineMidpoint(level, line, floor, kStartHeight, relay.x, relay.y, relay.z);
    };
    std::vector<std::string> keyTriggers(plan.movers.size());  // Quake II trigger_key per key door
    TeleportPads pads;
    std::map<std::string, std::string> exits;                     // Quake II: target_changelevel by map
    for (int i = 0; i < c.lines; ++i) {
        const DoomLineDef& l = level.lineDefs[size_t(i)];
        if (!lineHasSpecial(l, plan.hexen)) continue;
        int rightSector = -1, leftSector = -1;
        if (!lineSides(level, c, i, rightSector, leftSector, nullptr)) {
            ++left;
            continue;
        }
        const LineSpecial& sp = plan.lines[size_t(i)];
        const bool once = !sp.repeat;
        double bottom = 0.0, top = 0.0;
        lineOpening(level, i, bottom, top);
        const DoomSector& front = level.sectors[size_t(level.sideDefs[size_t(l.rightSide)].sector)];
        // The line's own brush entity, set off as the special is: a button on a switch's face
        // (shot for a gun line), else a trigger across the line.
        auto addActivator = [&](const std::string& target, const char* triggerClass, SlabPlace where) {
            std::vector<EntityKey> keys;
            double b = bottom, t = top;
            Surface face;
            if ((sp.activation == ActivateSwitch || sp.activation == ActivateGun) &&
                switchFace(level, place, i, b, t, face)) {
                const DoomVertex& v1 = level.vertexes[size_t(l.startVertex)];
                const DoomVertex& v2 = level.vertexes[size_t(l.endVertex)];
                // Pressed, it moves into the wall: the line's left.
                double angle = std::atan2(double(v2.x) - v1.x, -(double(v2.y) - v1.y)) * 180.0 / std::numbers::pi;
                if (angle < 0.0) angle += 360.0;
                keys = {{"angle", numberForm(std::round(angle * 10.0) / 10.0)},
                        {"target", target},
                        {"wait", once ? "-1" : "1"},
                        {"lip", "1"}};
                if (sp.activation == ActivateGun) keys.push_back({"health", "1"});
                const int e = addEntity(out, "func_button", true, std::move(keys));
                addLineSlab(level, i, e, SlabFront, kButtonDepth, b, t, face, out);
                return;
            }
            if (!target.empty()) keys.push_back({"target", target});
            const int e = addEntity(out, triggerClass, true, std::move(keys));
            addLineSlab(level, i, e, where, kTriggerDepth, b, t, Surface{}, out);
        };
        const char* trigger = once ? "trigger_once" : "trigger_multiple";
        bool made = false;
        switch (sp.action) {
            case ActionDoor:
            case ActionLift:
            case ActionFloor:
            case ActionStairs: {
                std::vector<std::string> targets;
                for (int m : plan.claims[size_t(i)]) {
                    const MoverPlan& mover = plan.movers[size_t(m)];
                    made = true;
                    if (!mover.named) continue;  // opened by touch, or a plat the player steps on
                    std::string target = mover.name;
                    if (mover.key != KeyNone && !quake1) {
                        // Quake II checks keys with a trigger_key in front of the door.
                        std::string& name = keyTriggers[size_t(m)];
                        if (name.empty()) {
                            name = logFormat("k%i", mover.sector);
                            static const char* const kItems[4] = {"", "key_blue_key", "key_pass", "key_red_key"};
                            const int e = addEntity(out, "trigger_key", false,
                                                    {{"item", kItems[mover.key]}, {"target", mover.name},
                                                     {"targetname", name}});
                            placeRelay(e, i, front.floorHeight);
                        }
                        target = name;
                    } else if (sp.key != KeyNone) {
                        // Quake I checks keys only where the player touches a key door: the
                        // door itself asks for the key, in place of the key line.
                        continue;
                    }
                    if (std::find(targets.begin(), targets.end(), target) == targets.end()) targets.push_back(target);
                }
                for (const std::string& target : targets)
                    addActivator(target, sp.activation == ActivateManual ? "trigger_multiple" : trigger, SlabAcross);
                break;
            }
            case ActionTeleport: {
                const int k = teleportDestination(level, out, bridgedToDoom, sp, entityOf);
                if (k < 0) break;
                Entity& dest = out.entities[size_t(entityOf[size_t(k)])];
                const std::string name = logFormat("d%i", k);
                bool has = false;
                for (const EntityKey& key : dest.keys) has |= key.key == "targetname";
                if (!has) dest.keys.push_back({"targetname", name});
                if (quake1) {
                    const int e = addEntity(out, "trigger_teleport", true, {{"target", name}});
                    addLineSlab(level, i, e, SlabFront, kTriggerDepth, bottom, top, Surface{}, out);
                    made = true;
                } else {
                    made = addTeleporters(level, c, plan.lines, i, rightSector, leftSector, name, bridgedToDoom, pads,
                                          out);
                }
                break;
            }
            case ActionExit: {
                const std::string next = nextLevelName(levelName, sp.secret, sp.newMap);
                if (next.empty()) break;
                made = true;
                if (quake1) {
                    const int e = addEntity(out, "trigger_changelevel", true, {{"map", next}});
                    double b = bottom, t = top;
                    Surface face;
                    const bool wall = sp.activation == ActivateSwitch && switchFace(level, place, i, b, t, face);
                    addLineSlab(level, i, e, wall ? SlabFront : SlabAcross, kTriggerDepth, b, t, Surface{}, out);
                    break;
                }
                // Quake II changes level through a target_changelevel.
                std::string& name = exits[next];
                if (name.empty()) {
                    name = "exit_" + next;
                    const int e = addEntity(out, "target_changelevel", false, {{"map", next}, {"targetname", name}});
                    placeRelay(e, i, front.floorHeight);
                }
                addActivator(name, trigger, SlabAcross);
                break;
            }
            case ActionNone: break;
        }
        if (!made) ++left;
    }
    logPrint(0, "%i line special(s) left static", left);
}

}  // namespace

void bridgeStuff(const DoomLevel& level, SectorMap& out, TextureSizes* sizes, const std::string& sky,
                 const std::string& levelName) {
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

    // Doors and lifts: the world is bridged from the level with them opened, their movers take
    // the faces of the level as it starts.
    SpecialPlan plan;
    planSpecials(level, c, lines, plan);
    const DoomLevel opened = plan.movers.empty() ? DoomLevel{} : openedLevel(level, plan);
    const DoomLevel& world = plan.movers.empty() ? level : opened;

    Placement place;
    place.out = &out;
    place.sizes = sizes;
    place.sky = sky;
    place.closed = &level;
    place.moverOf = &plan.moverOf;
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
    addMovers(level, plan, out, sky, flats);
    WallGroup group;
    std::vector<int> modelSector(size_t(c.sectors), -1);  // Doom sector -> bridged sector
    for (int s = 0; s < c.sectors; ++s) {
        groupLines(world, c, s, &lines[size_t(s)], group, &place);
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
        const DoomSector& src = world.sectors[size_t(s)];
        Sector sector;
        sector.mover = plan.moverOf[size_t(s)];
        sector.ceiling = flatPlane(out, src.ceilingFlat, src.ceilingHeight, sky, flats);
        // A ceiling below the floor closes the sector; Doom draws the upper part seen across
        // its lines over the lower one, which is what a floor topped at the ceiling shows. The
        // ceiling's brush reaches past the neighbours' ceilings: where the floor lies no higher,
        // that brush still fills the sector up to it.
        int32_t floorHeight = src.floorHeight;
        if (src.ceilingHeight < floorHeight) {
            int32_t highest = INT32_MIN;
            for (const int n : place.sectorNeighbours[size_t(s)])
                highest = std::max(highest, world.sectors[size_t(n)].ceilingHeight);
            if (floorHeight <= highest) floorHeight = src.ceilingHeight;
        }
        sector.floor = flatPlane(out, src.floorFlat, floorHeight, sky, flats);
        sector.light = float(std::clamp(int(src.light), 0, 255)) / 255.0f;
        sector.wallPtr = int16_t(out.walls.size());
        sector.wallNum = int16_t(group.count);
        modelSector[size_t(s)] = int(out.sectors.size());
        out.sectors.push_back(sector);
        out.numSectors = int32_t(out.sectors.size());
        appendGroupWalls(out, group, 0, 1, 2);
    }
    bridgeDoomSlopes(world, modelSector, out);
    bridgeGetMasks(level, out, sizes);  // see-through parts stand where the level starts them
    groupClear(group);
    // Things on a lift or a lowering floor stand on its raised floor, where the level starts
    // them and where the mover's entity lies; the world's floor is lowered only below it.
    std::vector<std::pair<size_t, int32_t>> lowered;
    for (size_t s = 0; s < out.sectors.size(); ++s) {
        Sector& sector = out.sectors[s];
        if (sector.mover < 0 || !out.movers[size_t(sector.mover)].floor) continue;
        lowered.push_back({s, sector.floor.z});
        sector.floor.z = int32_t(std::lround(plan.movers[size_t(sector.mover)].closed * kHeight));
    }
    std::vector<int> entityOf;
    doomThings(world, out, &entityOf);
    for (const auto& [s, z] : lowered) out.sectors[s].floor.z = z;
    addKeyCopies(world, plan, entityOf, out);
    std::vector<int> bridgedToDoom(out.sectors.size(), -1);
    for (int s = 0; s < c.sectors; ++s)
        if (modelSector[size_t(s)] >= 0) bridgedToDoom[size_t(modelSector[size_t(s)])] = s;
    addLineEntities(world, c, plan, place, bridgedToDoom, entityOf, levelName, out);

    out.startX = out.startY = 0.0;
    out.mapVersion = level.format == 1 ? "Doom" : level.format == 2 ? "Hexen" : level.format == 3 ? "UDMF" : "";
    out.paletteName = "playpal";
    logPrint(2, "//");
}
