#include "sectors/jedibridge.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "maps/jedilevel.h"
#include "sectors/sectormap.h"
#include "sectors/things.h"
#include "sectors/walllink.h"
#include "support/log.h"
#include "support/settings.h"
#include "support/texname.h"
#include "support/texsizes.h"

namespace {

// Sector flags: an exterior sector shows the sky for its ceiling, a pit for its floor.
constexpr uint32_t kJediExterior = 1;
constexpr uint32_t kJediPit = 128;
constexpr uint32_t kWallFlipHorizontal = 4;  // wall flags: the texture runs right to left
constexpr uint32_t kWallShowsMiddle = 1;     // wall flags: an adjoined wall shows its MID texture
constexpr uint32_t kWalkBlocked = 2;         // third wall flags: nobody walks through

// The model's units per level unit: plan x 128 (the file's z turned into y x -128), heights x 2048.
constexpr double kPlan = 128.0;
constexpr double kHeight = 2048.0;
// The engine draws eight texels per level unit, on walls and flats alike.
constexpr double kTexels = 8.0;

// ---- Placement as the Jedi engine draws it ----
//
// Walls: s runs from the wall's left vertex towards its right one, eight texels per unit plus
// the part's x offset (in units); a wall flagged to flip runs from the other edge of the
// texture. Pictures are stored from the bottom up, and so is t: eight texels per unit upwards
// from the bottom edge of the part (the sector's floor for a solid or bottom part, the next
// sector's ceiling for a top part) plus the y offset; counted from the top of the picture that
// is t = height - v. Flats: s = 8 (x offset - x), and t counts 8 (z - z offset) from the
// picture's bottom row.

// The size of texture `name`, warning once for one without.
bool jediSize(TextureSizes* sizes, const char* name, TextureSize& size) {
    return sizes && name && *name && textureSizeFind(sizes, name, size);
}

// A wall part's mapping in model coordinates: `left` and `right` the wall's vertices, `bottom`
// the altitude of the part's bottom edge. -1 without a size or for a wall of no length.
int32_t jediWallMapping(SectorMap& out, const JediVertex& left, const JediVertex& right,
                        double bottom, const JediSurface& src, uint32_t flags, const char* name,
                        TextureSizes* sizes) {
    TextureSize size;
    if (!jediSize(sizes, name, size)) return -1;
    // Plan positions of the vertices in the model's units.
    const double lx = double(left.x) * kPlan, ly = -double(left.z) * kPlan;
    const double dx = double(right.x) * kPlan - lx, dy = -double(right.z) * kPlan - ly;
    const double length = std::hypot(dx, dy);
    if (!(length > 0.0) || !std::isfinite(length)) return -1;
    const double rate = kTexels / kPlan / length;  // texels per model unit along the wall
    TexMapping m;
    m.s[0] = dx * rate, m.s[1] = dy * rate;
    m.s[3] = -(lx * m.s[0] + ly * m.s[1]) + kTexels * src.offsetX;
    if (flags & kWallFlipHorizontal) {
        for (double& c : m.s) c = -c;
        m.s[3] += size.width;
    }
    // v = 8 (bottom - altitude) + 8 offset, the altitude being z / 2048; t = height - v.
    m.t[2] = kTexels / kHeight;
    m.t[3] = double(size.height) - kTexels * bottom - kTexels * src.offsetY;
    m.width = size.width;
    m.height = size.height;
    if (!std::isfinite(m.s[3]) || !std::isfinite(m.t[3])) return -1;
    return mapAddMapping(out, m);
}

// A floor's or ceiling's mapping in model coordinates (x = X 128, y = -Z 128).
int32_t jediFlatMapping(SectorMap& out, const JediSurface& src, const char* name,
                        TextureSizes* sizes) {
    TextureSize size;
    if (!jediSize(sizes, name, size)) return -1;
    TexMapping m;
    m.s[0] = -kTexels / kPlan;
    m.s[3] = kTexels * src.offsetX;
    // t = height - 8 (Z - offset) with Z = -y / 128.
    m.t[1] = kTexels / kPlan;
    m.t[3] = double(size.height) + kTexels * src.offsetY;
    m.width = size.width;
    m.height = size.height;
    if (!std::isfinite(m.s[3]) || !std::isfinite(m.t[3])) return -1;
    return mapAddMapping(out, m);
}

// floor(k * v) formed in single precision, held inside the 32-bit range (NaN gives 0).
int32_t scaledDown(float v, float k) {
    const float p = std::floor(v * k);
    if (std::isnan(p)) return 0;
    if (p <= float(INT_MIN)) return INT_MIN;
    if (p >= float(INT_MAX)) return INT_MAX;
    return int32_t(p);
}

// The name of a texture index: the list's entry, the empty name outside the list.
const char* textureName(const JediLevel& level, int index) {
    const char* name = listGet(level.textures, index);
    return name ? name : "";
}

void setSurface(const JediLevel& level, const JediSurface& src, GroupSurface& dst) {
    const char* name = textureName(level, src.texture);
    groupSetName(dst, name, std::strlen(name));
    dst.offsetX = src.offsetX;
    dst.offsetY = src.offsetY;
    dst.scaleX = dst.scaleY = 1.0;
    dst.rotation = src.param;
}

Plane jediPlane(SectorMap& out, const JediLevel& level, float altitude, const JediSurface& src) {
    Plane p;
    p.z = scaledDown(altitude, 2048.0f);
    p.slope = 0.0;
    p.surface.offsetX = src.offsetX;
    p.surface.offsetY = src.offsetY;
    p.surface.rotation = src.param;
    p.surface.texture = mapAddName(out, textureName(level, src.texture));
    return p;
}

// The masks of the level: every adjoined wall that shows its MID texture (wall flag 1) becomes a
// cut-out brush ("{" + texture, alpha-tested) across the opening it shares with its adjoin, one
// for a wall and its mirror when both show theirs; passable unless a wall forbids walking
// through (third flags, 2).
void jediMasks(const JediLevel& level, SectorMap& out, TextureSizes* sizes) {
    const int sectors = std::min(int(level.numSectors), int(level.sectors.size()));
    auto wallAt = [&](int s, int k) -> const JediWall* {
        if (s < 0 || s >= sectors) return nullptr;
        const JediSector& sector = level.sectors[size_t(s)];
        const int walls = std::min(int(sector.numWalls), int(sector.walls.size()));
        return k >= 0 && k < walls ? &sector.walls[size_t(k)] : nullptr;
    };
    auto vertexAt = [&](int s, int v, JediVertex& out) {
        const JediSector& sector = level.sectors[size_t(s)];
        const int vertices = std::min(int(sector.numVertices), int(sector.vertices.size()));
        if (v < 0 || v >= vertices) return false;
        out = sector.vertices[size_t(v)];
        return true;
    };
    auto shows = [&](const JediWall* w) {
        return w && (w->flags & kWallShowsMiddle) && w->adjoin >= 0 && w->adjoin < sectors &&
               *textureName(level, w->middle.texture) != '\0';
    };
    for (int s = 0; s < sectors; ++s) {
        const JediSector& sector = level.sectors[size_t(s)];
        const int walls = std::min(int(sector.numWalls), int(sector.walls.size()));
        for (int k = 0; k < walls; ++k) {
            const JediWall* w = &sector.walls[size_t(k)];
            if (!shows(w)) continue;
            const JediWall* mirror = wallAt(w->adjoin, w->mirror);
            const bool pair = shows(mirror) && mirror->adjoin == s && mirror->mirror == k;
            if (pair && (w->adjoin < s || (w->adjoin == s && w->mirror < k))) continue;
            JediVertex left, right;
            if (!vertexAt(s, w->leftVertex, left) || !vertexAt(s, w->rightVertex, right)) continue;
            const JediSector& next = level.sectors[size_t(w->adjoin)];
            Mask mask;
            // Heights grow downwards: the opening runs from the lower ceiling to the higher floor.
            mask.zTop = std::max(scaledDown(sector.ceilingAltitude, kHeight),
                                 scaledDown(next.ceilingAltitude, kHeight));
            mask.zBottom = std::min(scaledDown(sector.floorAltitude, kHeight),
                                    scaledDown(next.floorAltitude, kHeight));
            auto surfaceOf = [&](const JediWall& wall, const JediVertex& l, const JediVertex& r,
                                 float floor) {
                const char* name = textureName(level, wall.middle.texture);
                Surface surface;
                surface.texture = mapAddName(out, std::string("{") + name);
                surface.flags = SurfaceAlphaTest;
                surface.mapping = jediWallMapping(out, l, r, floor, wall.middle, wall.flags, name, sizes);
                return surface;
            };
            mask.surface = surfaceOf(*w, left, right, sector.floorAltitude);
            mask.passable = (w->walkFlags & kWalkBlocked) == 0;
            JediVertex mirrorLeft, mirrorRight;
            if (pair && vertexAt(w->adjoin, mirror->leftVertex, mirrorLeft) &&
                vertexAt(w->adjoin, mirror->rightVertex, mirrorRight)) {
                mask.back = surfaceOf(*mirror, mirrorLeft, mirrorRight, next.floorAltitude);
                mask.passable = mask.passable && (mirror->walkFlags & kWalkBlocked) == 0;
            }
            // From the left vertex to the right one: the mask's own face then looks into the
            // wall's sector (the model's y runs against the level's Z).
            mask.x1 = scaledDown(left.x, float(kPlan));
            mask.y1 = scaledDown(left.z, -float(kPlan));
            mask.x2 = scaledDown(right.x, float(kPlan));
            mask.y2 = scaledDown(right.z, -float(kPlan));
            out.masks.push_back(mask);
        }
    }
    out.numMasks = int32_t(out.masks.size());
}

// Model units: plan x 128 with the file's z negated, heights x 2048.
constexpr float kJediPlan = 128.0f;
constexpr float kJediHeight = 2048.0f;
// A thing's origin stands this many output units (256 model heights each) above its Y.
constexpr double kThingAbove = 24.0 * 256.0;

}  // namespace

void bridgeJediObjects(const std::vector<JediObject>& objects, SectorMap& out) {
    const int quake1 = gSettings.flags & FlagQuake1;
    int unclassed = 0;
    int lastPlayer = -1;
    for (size_t i = 0; i < objects.size(); ++i)
        for (const std::string& logic : objects[i].logics)
            if (logic == "PLAYER") lastPlayer = int(i);
    for (size_t i = 0; i < objects.size(); ++i) {
        const JediObject& o = objects[i];
        // The first logic the user's table names gives the class; PLAYER is the start.
        ThingClass cls;
        bool found = false;
        for (const std::string& logic : o.logics) {
            if (thingClass("jedi:" + logic, quake1, cls)) {
                found = true;
                break;
            }
            if (logic == "PLAYER") {
                cls = ThingClass{};
                cls.rule.classname = "info_player_start";
                cls.kind = KindStart;
                found = true;
                break;
            }
        }
        if (!found) {
            ++unclassed;
            continue;
        }
        if (cls.kind == KindStart && cls.rule.classname == "info_player_start" && int(i) != lastPlayer &&
            lastPlayer >= 0) {
            logPrint(-3, "Object[%i] is an earlier PLAYER; left out, object %i is the start.", int(i), lastPlayer);
            continue;
        }
        Entity e;
        e.x = double(scaledDown(o.x, kJediPlan));
        e.y = double(scaledDown(o.z, -kJediPlan));
        e.z = double(scaledDown(o.y, kJediHeight)) - kThingAbove;
        // YAW runs clockwise from north (+Z); the output's angle anticlockwise from east.
        double angle = std::fmod(90.0 - double(o.yaw), 360.0);
        if (angle < 0) angle += 360.0;
        e.angle = float(angle);
        e.classname = mapAddName(out, cls.rule.classname);
        e.spawnflags = cls.spawnflags;
        e.keys = cls.rule.keys;
        out.entities.push_back(std::move(e));
    }
    out.numEntities = int32_t(out.entities.size());
    if (!objects.empty()) logPrint(0, "%i thing(s) without an entity class", unclassed);
}

void jediGroupWalls(const JediLevel& level, int s, WallGroup& group, SectorMap* out,
                    TextureSizes* sizes) {
    groupClear(group);
    const int sectors = std::min(int(level.numSectors), int(level.sectors.size()));
    if (s < 0 || s >= sectors) return;
    const JediSector& sector = level.sectors[size_t(s)];
    const int vertices = std::min(int(sector.numVertices), int(sector.vertices.size()));
    const int walls = std::min(int(sector.numWalls), int(sector.walls.size()));
    for (int k = 0; k < walls; ++k) {
        const JediWall& w = sector.walls[size_t(k)];
        if (w.leftVertex < 0 || w.leftVertex >= vertices || w.rightVertex < 0 || w.rightVertex >= vertices) {
            logPrint(-3, "Sector[%i] wall[%i] names vertices %i and %i, outside the sector's %i vertices; skipped.",
                     s, k, int(w.leftVertex), int(w.rightVertex), vertices);
            continue;
        }
        GroupWall g;
        const JediVertex& a = sector.vertices[size_t(w.rightVertex)];
        const JediVertex& b = sector.vertices[size_t(w.leftVertex)];
        g.startX = scaledDown(a.x, 128.0f);
        g.startY = scaledDown(a.z, -128.0f);
        g.endX = scaledDown(b.x, 128.0f);
        g.endY = scaledDown(b.z, -128.0f);
        const bool adjoined = w.adjoin >= 0 && w.adjoin < int(level.sectors.size());
        const JediSurface& shown = adjoined ? w.top : w.middle;
        setSurface(level, shown, g.surface[0]);
        setSurface(level, w.middle, g.surface[1]);
        setSurface(level, w.bottom, g.surface[2]);
        if (out && sizes) {
            // The bottom edges: the next sector's ceiling for a top part, the floor otherwise.
            const double topBottom =
                adjoined ? double(level.sectors[size_t(w.adjoin)].ceilingAltitude) : sector.floorAltitude;
            g.surface[0].mapping = jediWallMapping(*out, b, a, topBottom, shown, w.flags,
                                                   textureName(level, shown.texture), sizes);
            g.surface[2].mapping = jediWallMapping(*out, b, a, sector.floorAltitude, w.bottom, w.flags,
                                                   textureName(level, w.bottom.texture), sizes);
        }
        group.walls.push_back(std::move(g));
    }
    group.count = uint32_t(group.walls.size());
}

void bridgeJediLevel(const JediLevel& level, SectorMap& out, TextureSizes* sizes) {
    mapClear(out);
    listIndexOn(out.names);  // three names per wall: looked up by hash, not by a scan
    const int sectors = std::min(int(level.numSectors), int(level.sectors.size()));
    if (sectors == 0) return;
    WallGroup group;
    for (int s = 0; s < sectors; ++s) {
        jediGroupWalls(level, s, group, &out, sizes);
        if (group.count < 3) {
            logPrint(0, "Sector[%i] only has %i wall(s). Discarded.", s, group.count);
            continue;
        }
        const int n = linkWalls(group);
        if (n == 0) {
            logPrint(-3, "Sector[%i] is not closed. Discarded.", s);
            continue;
        }
        if (!solveWalls(group, n)) {
            logPrint(-2, "Failed to solve sector[%i]", s);
            continue;
        }
        bridgeSectorWallSort(group);
        const JediSector& src = level.sectors[size_t(s)];
        Sector sector;
        sector.ceiling = jediPlane(out, level, src.ceilingAltitude, src.ceiling);
        sector.floor = jediPlane(out, level, src.floorAltitude, src.floor);
        sector.ceiling.surface.mapping =
            jediFlatMapping(out, src.ceiling, textureName(level, src.ceiling.texture), sizes);
        sector.floor.surface.mapping =
            jediFlatMapping(out, src.floor, textureName(level, src.floor.texture), sizes);
        sector.ceiling.sky = (src.flags & kJediExterior) != 0;
        sector.floor.sky = (src.flags & kJediPit) != 0;
        // The sky texture shows there: Quake II's sky flag says so on the face, and Quake I's
        // compiler knows sky only by a name starting with "sky".
        const JediSurface* sources[2] = {&src.ceiling, &src.floor};
        Plane* planes[2] = {&sector.ceiling, &sector.floor};
        for (int k = 0; k < 2; ++k) {
            if (!planes[k]->sky) continue;
            planes[k]->surface.flags = SurfaceSky;
            if (gSettings.flags & FlagQuake1)
                planes[k]->surface.texture =
                    mapAddName(out, skyTextureName(textureName(level, sources[k]->texture)));
        }
        sector.light = float(std::clamp(src.ambient, 0, 31)) / 31.0f;
        sector.wallPtr = int16_t(out.walls.size());
        sector.wallNum = int16_t(group.count);
        out.sectors.push_back(sector);
        out.numSectors = int32_t(out.sectors.size());
        // main = what the wall shows above (A), middle = the middle texture (B), lower = the
        // bottom texture (C).
        appendGroupWalls(out, group, 0, 1, 2);
    }
    groupClear(group);
    jediMasks(level, out, sizes);
    out.startX = out.startY = 0.0;
    out.mapVersion = level.version == "2.1" ? "Jedi v2.1" : "";
    out.paletteName = toLower(level.palette);
}
